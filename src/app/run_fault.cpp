/*
 * Turns the way a run ended into its console text and its exit status. A table holds one row per
 * fault: report_fault indexes it by the fault's value, prints the row's message with the values
 * that the row's `takes` selects from the run_fault, adds the usage text where the row asks for it
 * and returns the row's status. Two static_asserts walk the table while compiling, one for its
 * order and one for its formats, so a misplaced row or a conversion that does not fit its value
 * stops the build.
 */
#include "app/run_fault.h"

#include "app/usage.h"

namespace {

// What a message's conversions take.
enum class message_takes {
    nothing,
    path,
    edges,
    // The path, the file's own rate as unsigned, then the run's `fs` as double.
    file_rate,
    options,
    options_and_path,
    path_and_detail,
    path_and_number,
    // The reference's path, the processed file's path, then the reason, which is the order the
    // message names them in.
    paths_and_detail,
};

// One row of the table: what is printed for a fault and what the run then returns.
struct fault_entry {
    fault kind;
    const char* message;  // nullptr: none
    // Has to agree with the conversions in `message`; a new value needs a case in
    // conversions_passed and one in print_message.
    message_takes takes;
    int status;
    // Where this is true and there is a message, the message ends in an empty line that sets it
    // off from the usage text.
    bool usage_follows;
};

// Constexpr, so that the static_asserts below can read it. A new fault needs its row at the same
// position here as in the enum, because the position is the lookup key.
constexpr fault_entry FAULTS[] = {
    {fault::none, nullptr, message_takes::nothing, EXIT_COMPLETE, false},
    {fault::help, nullptr, message_takes::nothing, EXIT_COMPLETE, true},
    {fault::usage, nullptr, message_takes::nothing, EXIT_USAGE, true},
    {fault::bad_rate, "Incorrect sampling frequency specified.\n\n", message_takes::nothing,
     EXIT_USAGE, true},
    {fault::bad_bands, "Incorrect frequency bands specified.\n\n", message_takes::nothing,
     EXIT_USAGE, true},
    {fault::bad_channel, "Incorrect channel specified.\n\n", message_takes::nothing, EXIT_USAGE,
     true},
    {fault::bad_delay, "Incorrect delay specified.\n\n", message_takes::nothing, EXIT_USAGE,
     true},
    {fault::bad_threads, "Incorrect number of threads specified.\n\n", message_takes::nothing,
     EXIT_USAGE, true},
    {fault::bad_lock_timeout, "Incorrect lock timeout specified.\n\n", message_takes::nothing,
     EXIT_USAGE, true},
    {fault::open_reference, "Error opening reference input file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::open_processed, "Error opening evaluated input file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::open_results, "Error opening results text file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::open_flags, "Error opening VAD input file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::open_csv, "Error opening CSV results file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::open_json, "Error opening JSON results file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::open_trace, "Error opening trace file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::open_picture, "Error opening picture file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::same_file, "Same file given for -%c and -%c: %s !!\n",
     message_takes::options_and_path, EXIT_FAILED_RUN, false},
    {fault::two_standard_inputs,
     "Standard input given for both -%c and -%c; only one input may read it.\n\n",
     message_takes::options, EXIT_USAGE, true},
    {fault::bad_band_order,
     "Warning: execution ended due to Bad Order of Frequency Bands (%6.1f, %6.1f)!",
     message_takes::edges, EXIT_FAILED_RUN, false},
    {fault::no_bands, "Warning: execution terminated because No Frequency Bands Defined!",
     message_takes::nothing, EXIT_FAILED_RUN, false},
    {fault::low_resolution,
     "Warning!!: execuation terminated because of Unsufficient Frequency Resolution\n",
     message_takes::nothing, EXIT_FAILED_RUN, false},
    {fault::empty_band, "Warning: execution ended due to Empty Frequency Band (%6.1f, %6.1f)!",
     message_takes::edges, EXIT_FAILED_RUN, false},
    {fault::cannot_measure, "Error setting up the measurement: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::read_reference, "Error reading reference input file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::read_processed, "Error reading evaluated input file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::read_flags, "Error reading VAD input file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::unsupported_format, "Unsupported sample format in %s (%s) !!\n",
     message_takes::path_and_detail, EXIT_FAILED_RUN, false},
    {fault::file_rate_mismatch, "Sampling frequency of %s is %u Hz, not %5.0f Hz !!\n",
     message_takes::file_rate, EXIT_FAILED_RUN, false},
    {fault::damaged_audio, "Damaged audio file %s: %s !!\n", message_takes::path_and_detail,
     EXIT_FAILED_RUN, false},
    {fault::not_finite_sample, "Non-finite sample in %s: %s !!\n", message_takes::path_and_detail,
     EXIT_FAILED_RUN, false},
    {fault::choose_channel, "%s has %d channels; choose one with -k !!\n",
     message_takes::path_and_number, EXIT_FAILED_RUN, false},
    {fault::no_such_channel, "%s has no channel %d !!\n", message_takes::path_and_number,
     EXIT_FAILED_RUN, false},
    {fault::flags_are_audio, "VAD file %s is %s file; flags are headerless 16-bit values !!\n",
     message_takes::path_and_detail, EXIT_FAILED_RUN, false},
    {fault::missing_flag,
     "Warning: execution terminated caused by missing data in the VAD file:\n"
     "         the VAD file must have the same length as the # of Frames!\n",
     message_takes::nothing, EXIT_FAILED_RUN, false},
    {fault::delay_not_found, "Delay not found between %s and %s: %s; give it with -d SAMPLES !!\n",
     message_takes::paths_and_detail, EXIT_FAILED_RUN, false},
    {fault::totals_not_finite,
     "Band totals out of range: the signals are too large to measure !!\n",
     message_takes::nothing, EXIT_FAILED_RUN, false},
    {fault::out_of_memory, "Out of memory !!\n", message_takes::nothing, EXIT_FAILED_RUN, false},
    {fault::results_locked, "Results file %s is locked by another process !!\n",
     message_takes::path, EXIT_FAILED_RUN, false},
    {fault::csv_columns,
     "CSV file %s has other columns than this version writes; start a new file !!\n",
     message_takes::path, EXIT_FAILED_RUN, false},
    {fault::write_results, "Error writing results text file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::write_csv, "Error writing CSV results file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::write_json, "Error writing JSON results file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::write_trace, "Error writing trace file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
    {fault::write_picture, "Error writing picture file: %s !!\n", message_takes::path,
     EXIT_FAILED_RUN, false},
};

// The table lists every fault once, in the order of the enum, so a fault finds its entry by
// its value and none can be left without one.
constexpr bool in_enum_order() {
    // `i` is the index of the row being looked at: row 0 has to hold the fault of value 0, row 1
    // that of value 1, and so on. A row left out, doubled or swapped shows at the first index that
    // differs.
    int i = 0;
    for (const fault_entry& e : FAULTS) {
        if (static_cast<int>(e.kind) != i++) {
            return false;
        }
    }
    // `i` is now the number of rows, so this asks that the last row be write_picture. Without it a
    // table cut short at its end would pass, since the rows it still has are in order.
    return static_cast<int>(fault::write_picture) == i - 1;
}
static_assert(in_enum_order(), "one entry per fault, in the order of the enum");

// The messages are formats held in a table, which the compiler cannot check against the
// values print_message passes; this does: each message's conversions, in order, are those
// that its `takes` passes ('%%' aside, flags, width and precision skipped).
constexpr const char* conversions_passed(message_takes takes) {
    // One letter per value, in the order print_message passes them. The two switches have to
    // change together: the static_assert compares the messages with these letters and does not see
    // the fprintf calls.
    switch (takes) {
    case message_takes::nothing:
        return "";
    case message_takes::path:
        return "s";
    case message_takes::edges:
        return "ff";
    case message_takes::file_rate:
        return "suf";
    case message_takes::options:
        return "cc";
    case message_takes::options_and_path:
        return "ccs";
    case message_takes::path_and_detail:
        return "ss";
    case message_takes::path_and_number:
        return "sd";
    case message_takes::paths_and_detail:
        return "sss";
    }
    // Reached by a value that has no case above. The letter is left over in conversions_match even
    // when a row has no message, so such a row fails the check instead of passing it.
    return "?";
}

// Length modifiers and '*' are not among these, so "%ld" is compared at its 'l' and refused; a
// message that needs one needs more than a new letter.
constexpr bool is_flag_width_or_precision(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
}

// Walks the message with `i` and the expected letters with `next`. For "(%6.1f, %6.1f)" against
// "ff", the first '%' skips "6.1" and meets 'f', the second does the same, and `next` ends at 2,
// the end of "ff": a match. A null message skips the loop and so matches only an empty `passed`.
constexpr bool conversions_match(const char* message, const char* passed) {
    int next = 0;
    for (int i = 0; message != nullptr && message[i] != '\0'; ++i) {
        if (message[i] != '%') {
            continue;
        }
        ++i;
        if (message[i] == '%') {
            continue;
        }
        while (is_flag_width_or_precision(message[i])) {
            ++i;
        }
        // A message that ends inside a conversion is refused before the loop's ++i could step past
        // its end. With more conversions than values, passed[next] is already the terminator and
        // differs from the letter found.
        if (message[i] == '\0' || message[i] != passed[next]) {
            return false;
        }
        ++next;
    }
    // A letter left over means that a value would be passed which the message never shows.
    return passed[next] == '\0';
}

constexpr bool every_message_takes_what_is_passed() {
    for (const fault_entry& e : FAULTS) {
        if (!conversions_match(e.message, conversions_passed(e.takes))) {
            return false;
        }
    }
    return true;
}
static_assert(every_message_takes_what_is_passed(), "a message's conversions and its values");

// There is no range check: `kind` has to be a value of the enum, and in_enum_order guarantees that
// its row is the one found.
const fault_entry& entry_of(fault kind) { return FAULTS[static_cast<int>(kind)]; }

// The formats come from the table, checked above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
void print_message(const fault_entry& e, const run_fault& f, std::FILE* console) {
    // Each case reads just the fields its message names; the others may still hold the empty
    // values that fault_of gave them.
    switch (e.takes) {
    case message_takes::nothing:
        // fputs prints the text as it stands, so a percent sign in such a message is not an
        // escape. It needs a string, which report_fault makes sure of.
        std::fputs(e.message, console);
        return;
    case message_takes::path:
        // fault_of leaves `path` nullptr unless it is given one, and %s needs a string, so whoever
        // raises such a fault has to name the file.
        std::fprintf(console, e.message, f.path);
        return;
    case message_takes::edges:
        // With %6.1f an edge of 300 Hz prints as " 300.0", padded to six characters.
        std::fprintf(console, e.message, f.lower_hz, f.upper_hz);
        return;
    case message_takes::file_rate:
        // For a file at 48000 Hz in a run at 16000 Hz this reads "is 48000 Hz, not 16000 Hz".
        std::fprintf(console, e.message, f.path, f.file_rate, f.fs);
        return;
    case message_takes::path_and_detail:
        std::fprintf(console, e.message, f.path, f.detail);
        return;
    case message_takes::path_and_number:
        std::fprintf(console, e.message, f.path, f.number);
        return;
    case message_takes::options:
        std::fprintf(console, e.message, f.earlier, f.later);
        return;
    case message_takes::options_and_path:
        std::fprintf(console, e.message, f.earlier, f.later, f.path);
        return;
    case message_takes::paths_and_detail:
        std::fprintf(console, e.message, f.path, f.second_path, f.detail);
        return;
    }
}
#pragma GCC diagnostic pop

} // namespace

int report_fault(const run_fault& f, std::FILE* console) {
    const fault_entry& e = entry_of(f.kind);
    // The rows for none, help and usage have no message; print_message would hand their nullptr to
    // fputs.
    if (e.message != nullptr) {
        print_message(e, f, console);
    }
    if (e.usage_follows) {
        print_usage(console);
    }
    // The status comes from the table alone: a console that cannot be written to does not change
    // how the run ends.
    return e.status;
}
