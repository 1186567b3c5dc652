#include "run/run_fault.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "run/shown_name.h"

namespace lorvenk::run {

namespace {

// What a message's conversions take.
enum class message_takes {
    nothing,
    path,
    edges,
    file_rate,
    option,
    options,
    options_and_path,
    line_and_path,
    counts,
    path_and_detail,
    path_and_number,
    paths_and_detail,
    detail,
    detail_and_option,
};

struct fault_entry {
    fault kind;
    const char* message; // nullptr: none
    message_takes takes;
    fault_end end;
    // What a message whose words the tool has always printed means, in plain words, for the
    // module to add to it; nullptr where the message says it already.
    const char* plain = nullptr;
};

constexpr fault_entry FAULTS[] = {
    {fault::none, nullptr, message_takes::nothing, fault_end::complete},
    {fault::help, nullptr, message_takes::nothing, fault_end::complete},
    {fault::usage, nullptr, message_takes::nothing, fault_end::command_line},
    {fault::bad_rate, "Incorrect sampling frequency specified.\n\n", message_takes::nothing,
     fault_end::command_line},
    {fault::bad_bands, "Incorrect frequency bands specified.\n\n", message_takes::nothing,
     fault_end::command_line},
    {fault::bad_channel, "Incorrect channel specified.\n\n", message_takes::nothing,
     fault_end::command_line},
    {fault::bad_delay, "Incorrect delay specified.\n\n", message_takes::nothing,
     fault_end::command_line},
    {fault::bad_threads, "Incorrect number of threads specified.\n\n", message_takes::nothing,
     fault_end::command_line},
    {fault::bad_lock_timeout, "Incorrect lock timeout specified.\n\n", message_takes::nothing,
     fault_end::command_line},
    {fault::bad_resolution, "Incorrect wide-range resolution specified.\n\n",
     message_takes::nothing, fault_end::command_line},
    {fault::bad_tag,
     "Incorrect tag specified: --tag takes KEY=VALUE, a KEY of letters, digits, _ "
     "and -, a VALUE without a newline.\n\n",
     message_takes::nothing, fault_end::command_line},
    {fault::repeated_tag, "Tag %s given more than once.\n\n", message_takes::detail,
     fault_end::command_line},
    {fault::unknown_option, "Unknown option %s; -h lists every option.\n\n", message_takes::detail,
     fault_end::command_line},
    {fault::unknown_option_near, "Unknown option %s; did you mean --%s?\n\n",
     message_takes::detail_and_option, fault_end::command_line},
    {fault::open_reference, "Error opening reference input file: %s !!\n", message_takes::path,
     fault_end::input},
    {fault::open_processed, "Error opening evaluated input file: %s !!\n", message_takes::path,
     fault_end::input},
    {fault::open_results, "Error opening results text file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::open_flags, "Error opening VAD input file: %s !!\n", message_takes::path,
     fault_end::input},
    {fault::open_csv, "Error opening CSV results file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::open_json, "Error opening JSON results file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::open_trace, "Error opening trace file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::open_picture, "Error opening picture file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::same_file, "Same file given for %s and %s: %s !!\n", message_takes::options_and_path,
     fault_end::output},
    {fault::two_standard_inputs,
     "Standard input given for both %s and %s; only one input may read it.\n\n",
     message_takes::options, fault_end::command_line},
    {fault::refused_beside_pairs, "%s names a file of one run and is refused beside --pairs.\n\n",
     message_takes::option, fault_end::command_line},
    {fault::open_pairs, "Error opening pairs list: %s !!\n", message_takes::path, fault_end::input},
    {fault::read_pairs, "Error reading pairs list: %s !!\n", message_takes::path, fault_end::input},
    {fault::bad_pair_line, "Line %d of pairs list %s: %s !!\n", message_takes::line_and_path,
     fault_end::pair_list},
    {fault::no_pairs, "Pairs list %s holds no pair !!\n", message_takes::path,
     fault_end::pair_list},
    {fault::pairs_failed, "%d of %d pairs failed\n", message_takes::counts, fault_end::some_pairs},
    {fault::bad_band_order,
     "Warning: execution ended due to Bad Order of Frequency Bands (%6.1f, %6.1f)!",
     message_takes::edges, fault_end::band_table,
     "bands must rise: each upper edge above the one before it"},
    {fault::no_bands, "Warning: execution terminated because No Frequency Bands Defined!",
     message_takes::nothing, fault_end::band_table, "the band table holds no band"},
    {fault::low_resolution,
     "Warning!!: execuation terminated because of Unsufficient Frequency Resolution\n",
     message_takes::nothing, fault_end::band_table,
     "the first band is too narrow for the rate: its upper edge must lie at least two bins of "
     "the spectrum up (2 x the rate / the transform's length)"},
    {fault::empty_band, "Warning: execution ended due to Empty Frequency Band (%6.1f, %6.1f)!",
     message_takes::edges, fault_end::band_table,
     "no bin of the spectrum falls between these two edges at this rate: widen the band or "
     "drop one of its edges"},
    {fault::cannot_measure, "Error setting up the measurement: %s !!\n", message_takes::path,
     fault_end::band_table},
    {fault::read_reference, "Error reading reference input file: %s !!\n", message_takes::path,
     fault_end::input},
    {fault::read_processed, "Error reading evaluated input file: %s !!\n", message_takes::path,
     fault_end::input},
    {fault::read_flags, "Error reading VAD input file: %s !!\n", message_takes::path,
     fault_end::input},
    {fault::unsupported_format, "Unsupported sample format in %s (%s) !!\n",
     message_takes::path_and_detail, fault_end::input},
    {fault::file_rate_mismatch, "Sampling frequency of %s is %u Hz, not %5.0f Hz !!\n",
     message_takes::file_rate, fault_end::input},
    {fault::damaged_audio, "Damaged audio file %s: %s !!\n", message_takes::path_and_detail,
     fault_end::input},
    {fault::not_finite_sample, "Non-finite sample in %s: %s !!\n", message_takes::path_and_detail,
     fault_end::input},
    {fault::choose_channel, "%s has %d channels; choose one with -k !!\n",
     message_takes::path_and_number, fault_end::input},
    {fault::no_such_channel, "%s has no channel %d !!\n", message_takes::path_and_number,
     fault_end::input},
    {fault::flags_are_audio, "VAD file %s is %s file; flags are headerless 16-bit values !!\n",
     message_takes::path_and_detail, fault_end::input},
    {fault::missing_flag,
     "Warning: execution terminated caused by missing data in the VAD file:\n"
     "         the VAD file must have the same length as the # of Frames!\n",
     message_takes::nothing, fault_end::input,
     "the flags ran out before the signals did: give one flag for every 20 ms frame pair"},
    {fault::delay_not_found, "Delay not found between %s and %s: %s; give it with -d SAMPLES !!\n",
     message_takes::paths_and_detail, fault_end::delay},
    {fault::delay_no_memory, "Out of memory !!\n", message_takes::nothing, fault_end::memory},
    {fault::totals_not_finite,
     "Band totals out of range: the signals are too large to measure !!\n", message_takes::nothing,
     fault_end::input},
    {fault::too_many_frames,
     "Signals too long: more than 2147483647 frame pairs, more than a run counts !!\n",
     message_takes::nothing, fault_end::input},
    {fault::out_of_memory, "Out of memory !!\n", message_takes::nothing, fault_end::memory},
    {fault::stopped, nullptr, message_takes::nothing, fault_end::stopped},
    {fault::results_locked, "Results file %s is locked by another process !!\n",
     message_takes::path, fault_end::output},
    {fault::csv_columns,
     "CSV file %s has other columns than this version writes; start a new file !!\n",
     message_takes::path, fault_end::output},
    {fault::write_results, "Error writing results text file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::write_csv, "Error writing CSV results file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::write_json, "Error writing JSON results file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::write_trace, "Error writing trace file: %s !!\n", message_takes::path,
     fault_end::output},
    {fault::write_picture, "Error writing picture file: %s !!\n", message_takes::path,
     fault_end::output},
};

// The table lists every fault once, in the order of the enum, so a fault finds its entry by
// its value and none can be left without one.
constexpr bool in_enum_order() {
    // Counts the rows while comparing: if the row of fault::usage (2) were missing,
    // fault::bad_rate (3) would be met at i = 2 and the check would fail.
    int i = 0;
    for (const fault_entry& e : FAULTS) {
        if (static_cast<int>(e.kind) != i++) {
            return false;
        }
    }
    // Catches rows missing at the end, which the loop cannot notice. write_picture has to stay the
    // last enumerator for this, or the name here has to change with it.
    return static_cast<int>(fault::write_picture) == i - 1;
}
static_assert(in_enum_order(), "one entry per fault, in the order of the enum");

// The messages are formats held in a table, which the compiler cannot check against the
// values print_message passes; this does: each message's conversions, in order, are those
// that its `takes` passes ('%%' aside, flags, width and precision skipped).
constexpr const char* conversions_passed(message_takes takes) {
    switch (takes) {
    case message_takes::nothing:
        return "";
    case message_takes::path:
        return "s";
    case message_takes::edges:
        return "ff";
    case message_takes::file_rate:
        return "suf";
    case message_takes::option:
        return "s";
    case message_takes::options:
        return "ss";
    case message_takes::options_and_path:
        return "sss";
    case message_takes::line_and_path:
        return "dss";
    case message_takes::counts:
        return "dd";
    case message_takes::path_and_detail:
        return "ss";
    case message_takes::path_and_number:
        return "sd";
    case message_takes::paths_and_detail:
        return "sss";
    case message_takes::detail:
        return "s";
    case message_takes::detail_and_option:
        return "ss";
    }
    return "?";
}

// Length modifiers and '*' are not in this set: "%ld" would be compared at its 'l' and rejected.
constexpr bool is_flag_width_or_precision(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '.' || (c >= '0' && c <= '9');
}

// For "(%6.1f, %6.1f)" and "ff" it skips 6, . and 1, matches f, does the same for the second
// conversion and ends with next = 2, where `passed` is used up. A null message has no conversions
// and therefore matches only an empty `passed`.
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
        // A '%' at the very end of the message is refused here. One conversion too many is refused
        // as well: `passed` then stands at its terminator, which equals no conversion letter, so
        // nothing is read beyond it.
        if (message[i] == '\0' || message[i] != passed[next]) {
            return false;
        }
        ++next;
    }
    // Letters left over mean that a value would be passed which the message never shows.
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

const fault_entry& entry_of(fault kind) {
    return FAULTS[static_cast<int>(kind)];
}

// The shown form of `name`, in `text`; where memory is too short for it (the very fault being
// told, perhaps), in `spare`, cut to its size, so that telling a fault never fails.
constexpr std::size_t SPARE_NAME_BYTES = 4096;
template <std::size_t N>
const char* shown_in(const char* name, std::string& text, char (&spare)[N]) noexcept {
    try {
        text = shown_name(name);
        return text.c_str();
    } catch (const std::bad_alloc&) {
        copy_shown_name(spare, N, name);
        return spare;
    }
}

// Hands the fault's message and the values it takes to `use`: the one place that knows which
// values a message takes. Nothing for a fault without a message.
template <typename Use> void with_message(const run_fault& f, Use use) {
    const fault_entry& e = entry_of(f.kind);
    if (e.message == nullptr) {
        return;
    }
    // Names and details come from outside: their control bytes are shown escaped.
    std::string path_text;
    std::string second_text;
    std::string detail_text;
    char path_spare[SPARE_NAME_BYTES];
    char second_spare[SPARE_NAME_BYTES];
    char detail_spare[4 * FAULT_DETAIL_CAPACITY + 1];
    const char* const path = shown_in(f.path, path_text, path_spare);
    const char* const second_path = shown_in(f.second_path, second_text, second_spare);
    const char* const detail = shown_in(f.detail, detail_text, detail_spare);
    switch (e.takes) {
    case message_takes::nothing:
        use(e.message);
        return;
    case message_takes::path:
        use(e.message, path);
        return;
    case message_takes::edges:
        use(e.message, f.values[0], f.values[1]);
        return;
    case message_takes::file_rate:
        use(e.message, path, static_cast<unsigned>(f.values[0]), f.values[1]);
        return;
    case message_takes::path_and_detail:
        use(e.message, path, detail);
        return;
    case message_takes::path_and_number:
        use(e.message, path, static_cast<int>(f.values[0]));
        return;
    case message_takes::option:
        use(e.message, f.earlier);
        return;
    case message_takes::detail:
        use(e.message, detail);
        return;
    case message_takes::detail_and_option:
        use(e.message, f.detail, f.later);
        return;
    case message_takes::options:
        use(e.message, f.earlier, f.later);
        return;
    case message_takes::line_and_path:
        use(e.message, static_cast<int>(f.values[0]), path, detail);
        return;
    case message_takes::counts:
        use(e.message, static_cast<int>(f.values[0]), static_cast<int>(f.values[1]));
        return;
    case message_takes::options_and_path:
        use(e.message, f.earlier, f.later, path);
        return;
    case message_takes::paths_and_detail:
        use(e.message, path, second_path, detail);
        return;
    }
}

} // namespace

// What the two values mean depends on the kind: lower and upper edge of a band, the file's rate
// and then the run's, or a single channel number with the second left at 0.
run_fault fault_with(fault kind, const char* path, double first, double second) {
    run_fault f = fault_of(kind, path);
    f.values[0] = first;
    f.values[1] = second;
    return f;
}

run_fault fault_with_detail(fault kind, const char* path, const char* detail) {
    run_fault f = fault_of(kind, path);
    // Copied through "%s" so that a percent sign in the detail stays plain text. A longer text is
    // cut and still terminated, and a null detail becomes an empty one.
    std::snprintf(f.detail, sizeof f.detail, "%s", detail != nullptr ? detail : "");
    return f;
}

run_fault fault_with_reason(fault kind, const char* path, int reason) {
    run_fault f = fault_of(kind, path);
    f.reason = reason;
    return f;
}

namespace {

// A folder's name as shown: each byte at most four.
constexpr std::size_t SHOWN_FOLDER_CAPACITY = 4 * PATH_MAX;

// The reason's line into `out`, cut to `size` bytes; allocates nothing.
void reason_text(const run_fault& f, char* out, std::size_t size) {
    out[0] = '\0';
    if (f.reason == 0) {
        return;
    }
    char words[256];
    const char* said = strerror_r(f.reason, words, sizeof words); // the GNU form
    char folder[PATH_MAX];
    const bool relative =
        f.path != nullptr && f.path[0] != '/' && f.path[0] != '\0' && std::strcmp(f.path, "-") != 0;
    if (relative && ::getcwd(folder, sizeof folder) != nullptr) {
        char shown[SHOWN_FOLDER_CAPACITY];
        copy_shown_name(shown, sizeof shown, folder);
        std::snprintf(out, size, "Reason: %s (the path is relative to %s)\n", said, shown);
    } else {
        std::snprintf(out, size, "Reason: %s\n", said);
    }
}

constexpr std::size_t REASON_CAPACITY = SHOWN_FOLDER_CAPACITY + 320;

} // namespace

std::string fault_reason(const run_fault& f) {
    char text[REASON_CAPACITY];
    reason_text(f, text, sizeof text);
    return text;
}

void print_fault_reason(const run_fault& f, std::FILE* out) {
    char text[REASON_CAPACITY];
    reason_text(f, text, sizeof text);
    std::fputs(text, out);
}

fault_end end_of(fault kind) {
    return entry_of(kind).end;
}

const char* fault_plain_words(fault kind) {
    return entry_of(kind).plain;
}

bool usage_follows(fault kind) {
    // help is tested by kind because it shares its end, complete, with none, after which no usage
    // text is wanted.
    return kind == fault::help || entry_of(kind).end == fault_end::command_line;
}

// The formats come from the table, checked above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
std::string fault_message(const run_fault& f) {
    std::string text;
    with_message(f, [&text](const char* format, auto... values) {
        // The first pass writes nothing and only returns the length without the terminator: "%d of
        // %d pairs failed\n" with 2 and 10 gives 21. A negative result means a formatting error
        // and leaves the text empty.
        const int len = std::snprintf(nullptr, 0, format, values...);
        if (len > 0) {
            text.resize(static_cast<std::size_t>(len));
            // The size includes the terminator, 22 in that example; it lands on the string's own
            // closing null. Passing only size() would lose the last character.
            std::snprintf(text.data(), text.size() + 1, format, values...);
        }
    });
    return text;
}

void print_fault_message(const run_fault& f, std::FILE* out) {
    with_message(
        f, [out](const char* format, auto... values) { std::fprintf(out, format, values...); });
}
#pragma GCC diagnostic pop

} // namespace lorvenk::run
