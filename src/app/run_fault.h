#pragma once

#include <cstdio>

// Every way a run of the tool ends. Each has its message and its exit status once, in the
// table of run_fault.cpp.
enum class fault {
    none,  // the run completed: its entry and records were appended
    help,  // the usage text was asked for
    // The command line: the usage text follows the message.
    usage,
    bad_rate,
    bad_bands,
    bad_channel,
    bad_delay,
    bad_threads,
    bad_lock_timeout,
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
    // The band table does not fit the rate.
    bad_band_order,
    no_bands,
    low_resolution,
    empty_band,
    cannot_measure,  // the measurement could not be set up for another reason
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
    delay_not_found,  // the estimate was refused: both paths and the reason
    totals_not_finite,  // the signals were too large for the sums
    out_of_memory,  // an allocation failed: the run stops, nothing appended
    // Writing the outputs.
    results_locked,  // another process held a lock past --lock-timeout
    csv_columns,     // the CSV file starts with another header than this version writes
    write_results,
    write_csv,
    write_json,
    write_trace,
    write_picture,  // the last: the table in run_fault.cpp checks that it ends here
};

// A fault with what its message names.
struct run_fault {
    fault kind;
    const char* path;    // the file the message names
    double lower_hz;     // the edges a band-table fault names
    double upper_hz;
    unsigned file_rate;  // an audio file's rate, against the run's `fs`
    double fs;
    char earlier;        // the two options that name one file
    char later;
    const char* detail;  // what was found wrong in an audio file, the container of a flag file,
                         // or why no delay was found
    int number;          // an audio file's channel count, or the channel asked for
    const char* second_path;  // the processed file, beside the reference in `path`
};

constexpr run_fault fault_of(fault kind, const char* path = nullptr) {
    return run_fault{kind, path, 0.0, 0.0, 0, 0.0, '\0', '\0', nullptr, 0, nullptr};
}

inline constexpr run_fault NO_FAULT = fault_of(fault::none);

// Prints the fault's message, and the usage text where it follows, to `console`, and gives
// the exit status of the run.
int report_fault(const run_fault& f, std::FILE* console);
