#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace lorvenk::run {

// Every way a run ends, for the tool and the module alike. Each has its message, the kind of
// end it is and whether the usage text follows it once, in the table of run_fault.cpp.
enum class fault {
    none, // the run completed: its entry and records were appended
    help, // the usage text was asked for
    // The command line: the usage text follows the message.
    usage,
    bad_rate,
    bad_bands,
    bad_channel,
    bad_delay,
    bad_threads,
    bad_lock_timeout,
    bad_resolution,
    bad_tag,
    repeated_tag,        // the detail is the tag's key
    unknown_option,      // a long name nobody knows: the detail is the name as given
    unknown_option_near, // the same, with the long name it is closest to in `later`
    // Files named on the command line.
    open_reference,
    open_processed,
    open_results,
    open_flags,
    open_csv,
    open_json,
    open_trace,
    open_picture,
    same_file,
    two_standard_inputs,
    // A list of pairs (--pairs).
    refused_beside_pairs, // an option that names one run's files
    open_pairs,
    read_pairs,
    bad_pair_line, // a line that is not two or three files
    no_pairs,      // a list of blank lines and comments only: nothing would be measured
    pairs_failed,  // some pairs of the list failed: the count of them and of all
    // The band table does not fit the rate.
    bad_band_order,
    no_bands,
    low_resolution,
    empty_band,
    cannot_measure, // the measurement could not be set up for another reason
    // Reading the signals and flags.
    read_reference,
    read_processed,
    read_flags,
    unsupported_format,
    file_rate_mismatch,
    damaged_audio,
    not_finite_sample,
    choose_channel,
    no_such_channel,
    flags_are_audio,
    missing_flag,
    delay_not_found,   // the estimate was refused: both signals and the reason
    delay_no_memory,   // the estimate found no memory: told and ended as any lack of memory
    totals_not_finite, // the signals were too large for the sums
    too_many_frames,   // the signals were too long for the frame counters
    out_of_memory,     // an allocation failed: the run stops, nothing appended
    stopped,           // the caller's check said stop (the module, on a signal): no message
    // Writing the outputs.
    results_locked, // another process held a lock past --lock-timeout
    csv_columns,    // the CSV file starts with another header than this version writes
    write_results,
    write_csv,
    write_json,
    write_trace,
    write_picture, // the last: the table in run_fault.cpp checks that it ends here
};

// What a message's detail can hold: the longest reason a reader gives.
constexpr std::size_t FAULT_DETAIL_CAPACITY = 256;

// A fault with what its message names. Which of the values a message takes is the table's
// business (see run_fault.cpp); a fault holds its detail itself, so it outlives the reader
// that found it.
struct run_fault {
    fault kind;
    const char* path;    // the file the message names; the caller's, as given
    double values[2];    // a band's edges; an audio file's rate and the run's; a channel number
    const char* earlier; // the options the message names, as "-i" or "--pairs"; static
    const char* later;
    char detail[FAULT_DETAIL_CAPACITY]; // what was found wrong in a file, or a reason
    const char* second_path;            // the processed signal, beside the reference in `path`
    int reason; // the system's reason (an errno value) a file could not be opened; 0: none
};

constexpr run_fault fault_of(fault kind, const char* path = nullptr) {
    return run_fault{kind, path, {0.0, 0.0}, nullptr, nullptr, {}, nullptr, 0};
}

// A fault of `path` with the system's reason, errno as the failed call left it.
run_fault fault_with_reason(fault kind, const char* path, int reason);

// A fault whose message also names two values (see the table for which).
run_fault fault_with(fault kind, const char* path, double first, double second = 0.0);

// A fault whose message also names a detail, cut to FAULT_DETAIL_CAPACITY - 1 bytes.
run_fault fault_with_detail(fault kind, const char* path, const char* detail);

inline constexpr run_fault NO_FAULT = fault_of(fault::none);

// How a fault ends a run: the tool's exit status, the module's exception.
enum class fault_end {
    complete,     // none, help
    command_line, // an argument that is not accepted: the usage text follows on the console
    band_table,   // the band table does not fit the rate
    input,        // an input that cannot be opened, read or measured as it is
    delay,        // the delay estimate was refused
    memory,       // no memory
    stopped,      // stopped from outside
    output,       // an output that cannot be opened or written
    pair_list,    // a list of pairs that cannot be read as one: status 2, no usage text
    some_pairs,   // pairs of a list failed, each told as it was appended
};

fault_end end_of(fault kind);

// What the message of `kind` means in plain words, where its own words are those the tool has
// always printed (the module adds them on a line of their own); nullptr for the others.
const char* fault_plain_words(fault kind);

// Whether the tool shows its usage text after the message.
bool usage_follows(fault kind);

// The fault's message as the tool prints it, without the usage text; empty for none and help.
std::string fault_message(const run_fault& f);

// The same, printed to `out`; allocates nothing, so that no memory is needed to say so.
void print_fault_message(const run_fault& f, std::FILE* out);

// What follows the message of a fault with a reason, on a line of its own: "Reason: " and
// the system's words for it, and for a relative path the folder it was taken from, as in
// "Reason: No such file or directory (the path is relative to /home/ana/corpus)\n". Empty
// for a fault without one. The message itself stays as it is: scripts read it.
std::string fault_reason(const run_fault& f);

// The same, printed to `out` (nothing without a reason); allocates nothing.
void print_fault_reason(const run_fault& f, std::FILE* out);

} // namespace lorvenk::run
