#pragma once

#include <cstddef>
#include <optional>

#include "analysis/measurement_facts.h"
#include "app/lock_timeout.h"
#include "app/run_setup.h"
#include "lorvenk/lorvenk.h"
#include "run/run_fault.h"
#include "run/shared_options.h"

namespace lorvenk::app {

// Every option of the command line, described once. The reader, the walk, the console plan,
// the clash check, the usage text and -h all take what they know of an option from here.

// What follows an option.
enum class option_value {
    none, // a flag: -q
    file, // a path; an empty one is a usage fault
    text, // a number or a list, read by the option's own case in the walk
};

// What an option's file is to the run.
enum class file_role {
    none,     // the option names no file
    input,    // read
    appended, // written by appending: created if missing, never truncated
    replaced, // written whole: created, or put in the place of the file there
};

// The echo of an option that names a file: the path between these two texts.
struct path_echo {
    const char* before; // nullptr: the option is not echoed
    const char* after;
};

// The options as the tool names them inside: one per row of OPTIONS, in its order.
enum class option_id {
    reference,
    processed,
    results,
    rate,
    vad,
    bands,
    csv,
    json,
    trace,
    picture,
    delay,
    channel,
    quiet,
    wide_range,
    resolution,
    threads,
    lock_timeout,
    tag,
    pairs,
    help,
    version,
};

struct option_spec {
    option_id id = option_id::reference;
    char letter = '\0';         // "-x"; '\0' for an option with a long name only
    const char* long_name = ""; // "--name"
    option_value value = option_value::none;
    bool by_letter = true;   // "-x" is the option; false: only its long name is
    bool first_only = false; // only as the first argument (-h, --version): the walk knows it not
    const char* value_name = nullptr; // the value in the usage text and in -h
    const char* help = "";            // its line in the usage text or in -h
    bool in_usage = false; // in the usage text, which scripts have always seen; else in -h
    bool optional = false; // bracketed on the usage line
    file_role role = file_role::none;
    bool may_be_standard_output = false; // "-" is standard output
    path_echo echo = {nullptr, nullptr};
    run::fault open_fault =
        run::fault::none; // the file could not be opened, or found where it goes
    // Where the walk leaves the option's file in the setup: the path as given, and the
    // stream (an input, or an appended output once it is created) or the located output.
    const char* run_setup::*path = nullptr;
    readers::owned_file run_setup::*stream = nullptr;
    output_slot run_setup::*slot = nullptr;
    bool one_run_only = false; // names a file of a single run: refused beside --pairs
    // An option the module takes too: its row of the shared options, which reads its word
    // (the kinds of value the walk has no case for) and judges its value.
    std::optional<run::shared_option> shared = std::nullopt;
};

// The usage text's rates; -h names the other accepted rates.
constexpr float USAGE_RATES[] = {8000, 16000, 32000, 48000};
constexpr int USAGE_RATE_COUNT = sizeof USAGE_RATES / sizeof USAGE_RATES[0];

// The help lines that state a list or a limit, built from it.
inline constexpr auto RATE_HELP = [] {
    analysis::fixed_text<80> t;
    t.append("sampling frequency [");
    t.append(analysis::rate_list<64>(USAGE_RATES, USAGE_RATE_COUNT, ", ").text);
    t.append("] in Hz");
    return t;
}();

inline constexpr auto THREADS_HELP = [] {
    analysis::fixed_text<80> t;
    t.append("analyse on N threads, 1 to ");
    t.append_whole(LORVENK_MAX_THREADS);
    t.append(" (default: CPUs, at most ");
    t.append_whole(LORVENK_DEFAULT_THREAD_LIMIT);
    t.append(")");
    return t;
}();

inline constexpr auto LOCK_TIMEOUT_HELP = [] {
    analysis::fixed_text<80> t;
    t.append("wait at most S seconds for a locked output (default: ");
    t.append_whole(static_cast<long>(DEFAULT_LOCK_TIMEOUT_S));
    t.append(")");
    return t;
}();

inline constexpr option_spec OPTIONS[] = {
    // The usage text's options, in its order.
    {.id = option_id::reference,
     .letter = 'i',
     .long_name = "reference",
     .value = option_value::file,
     .value_name = "original_f",
     .help = "reference binary file",
     .in_usage = true,
     .role = file_role::input,
     .echo = {"\nReference file:  ", "\n"},
     .open_fault = run::fault::open_reference,
     .path = &run_setup::reference_path,
     .stream = &run_setup::reference,
     .one_run_only = true},
    {.id = option_id::processed,
     .letter = 'o',
     .long_name = "processed",
     .value = option_value::file,
     .value_name = "processed_f",
     .help = "evaluated binary file",
     .in_usage = true,
     .role = file_role::input,
     .echo = {"Evaluated file:  ", "\n"},
     .open_fault = run::fault::open_processed,
     .path = &run_setup::processed_path,
     .stream = &run_setup::processed,
     .one_run_only = true},
    {.id = option_id::results,
     .letter = 't',
     .long_name = "results",
     .value = option_value::file,
     .value_name = "results_f",
     .help = "results text file",
     .in_usage = true,
     .role = file_role::appended,
     .may_be_standard_output = true,
     .echo = {"Results text file: ", "\n "},
     .open_fault = run::fault::open_results,
     .path = &run_setup::results_path,
     .stream = &run_setup::results,
     .slot = &run_setup::results_out},
    {.id = option_id::rate,
     .letter = 'r',
     .long_name = "rate",
     .value = option_value::text,
     .value_name = "Fs",
     .help = RATE_HELP.text,
     .in_usage = true,
     .shared = run::shared_option::rate},
    {.id = option_id::vad,
     .letter = 'v',
     .long_name = "vad",
     .value = option_value::file,
     .value_name = "VAD_f",
     .help = "VAD Flag binary file (One 16 Bits Flag per Frame), optional",
     .in_usage = true,
     .optional = true,
     .role = file_role::input,
     .echo = {"VAD File:  ", "\n\n"},
     .open_fault = run::fault::open_flags,
     .path = &run_setup::flags_path,
     .stream = &run_setup::flags,
     .one_run_only = true},
    // The further options, in the order -h lists them.
    {.id = option_id::bands,
     .letter = 'b',
     .long_name = "bands",
     .value = option_value::text,
     .value_name = "EDGES",
     .help = "band upper edges in Hz for this run, e.g. 300,3400,8000",
     .shared = run::shared_option::bands},
    {.id = option_id::csv,
     .letter = 'c',
     .long_name = "csv",
     .value = option_value::file,
     .value_name = "csv_f",
     .help = "CSV rows of the run's figures, appended",
     .role = file_role::appended,
     .may_be_standard_output = true,
     .open_fault = run::fault::open_csv,
     .path = &run_setup::csv_path,
     .stream = &run_setup::csv,
     .slot = &run_setup::csv_out},
    {.id = option_id::json,
     .letter = 'j',
     .long_name = "json",
     .value = option_value::file,
     .value_name = "json_f",
     .help = "one JSON Lines record of the run, appended",
     .role = file_role::appended,
     .may_be_standard_output = true,
     .open_fault = run::fault::open_json,
     .path = &run_setup::json_path,
     .stream = &run_setup::json,
     .slot = &run_setup::json_out},
    {.id = option_id::trace,
     .letter = 'p',
     .long_name = "trace",
     .value = option_value::file,
     .value_name = "trace_f",
     .help = "per-frame trace in CSV, created or replaced",
     .role = file_role::replaced,
     .may_be_standard_output = true,
     .open_fault = run::fault::open_trace,
     .path = &run_setup::trace_path,
     .slot = &run_setup::trace_out,
     .one_run_only = true},
    {.id = option_id::picture,
     .letter = 'g',
     .long_name = "picture",
     .value = option_value::file,
     .value_name = "picture_f",
     .help = "picture of the gain per band in SVG, created or replaced",
     .role = file_role::replaced,
     .open_fault = run::fault::open_picture,
     .path = &run_setup::picture_path,
     .slot = &run_setup::picture_out,
     .one_run_only = true},
    {.id = option_id::delay,
     .letter = 'd',
     .long_name = "delay",
     .value = option_value::text,
     .value_name = "N|auto[:MS]",
     .help = "the processed signal runs N samples late; auto finds N",
     .shared = run::shared_option::delay},
    {.id = option_id::channel,
     .letter = 'k',
     .long_name = "channel",
     .value = option_value::text,
     .value_name = "N",
     .help = "channel N, from 1, of every multi-channel audio file",
     .shared = run::shared_option::channel},
    {.id = option_id::quiet,
     .letter = 'q',
     .long_name = "quiet",
     .value = option_value::none,
     .help = "nothing on success; on failure its message, on stderr"},
    {.id = option_id::wide_range,
     .letter = 'w',
     .long_name = "wide-range",
     .value = option_value::none,
     .help = "wide-range figures too: Blackman-Harris frames, no floor"},
    {.id = option_id::resolution,
     .long_name = "resolution",
     .value = option_value::text,
     .by_letter = false,
     .value_name = "HZ",
     .help = "wide-range bins of at most HZ (default 2; turns -w on)",
     .shared = run::shared_option::resolution},
    {.id = option_id::threads,
     .long_name = "threads",
     .value = option_value::text,
     .by_letter = false,
     .value_name = "N",
     .help = THREADS_HELP.text,
     .shared = run::shared_option::threads},
    {.id = option_id::lock_timeout,
     .long_name = "lock-timeout",
     .value = option_value::text,
     .by_letter = false,
     .value_name = "S",
     .help = LOCK_TIMEOUT_HELP.text},
    {.id = option_id::tag,
     .long_name = "tag",
     .value = option_value::text,
     .by_letter = false,
     .value_name = "KEY=VALUE",
     .help = "tag the run's entry and records; repeatable, each KEY once",
     .shared = run::shared_option::tags},
    {.id = option_id::pairs,
     .long_name = "pairs",
     .value = option_value::file,
     .by_letter = false,
     .value_name = "LIST",
     .help = "a run per line of LIST: REF, PROC [, VAD], split by tabs",
     .role = file_role::input,
     .echo = {"\nPairs list:  ", "\n"},
     .open_fault = run::fault::open_pairs,
     .path = &run_setup::pairs_path,
     .stream = &run_setup::pairs_list},
    {.id = option_id::help,
     .letter = 'h',
     .long_name = "help",
     .first_only = true,
     .help = "this text (as the first argument)"},
    {.id = option_id::version,
     .long_name = "version",
     .by_letter = false,
     .first_only = true,
     .help = "the version (as the first argument)"},
};

constexpr int OPTION_COUNT = sizeof OPTIONS / sizeof OPTIONS[0];

// Row i of OPTIONS is the option of id i, and an option taken by its letter has one.
constexpr bool rows_in_id_order() {
    for (int i = 0; i < OPTION_COUNT; ++i) {
        if (static_cast<int>(OPTIONS[i].id) != i ||
            (OPTIONS[i].by_letter && OPTIONS[i].letter == '\0') ||
            (!OPTIONS[i].by_letter && OPTIONS[i].letter != '\0')) {
            return false;
        }
    }
    return OPTION_COUNT == static_cast<int>(option_id::version) + 1;
}
static_assert(rows_in_id_order(), "OPTIONS holds one row per option_id, in its order");

// Every option the module takes too is one option of the tool, which takes a value.
constexpr bool shared_options_once() {
    for (int shared = 0; shared < run::SHARED_OPTION_COUNT; ++shared) {
        int rows = 0;
        for (const option_spec& option : OPTIONS) {
            rows += option.shared == static_cast<run::shared_option>(shared) &&
                    option.value == option_value::text;
        }
        if (rows != 1) {
            return false;
        }
    }
    return true;
}
static_assert(shared_options_once(), "each shared option is one option of the table, with a value");

// The row of an option.
constexpr const option_spec& option_of(option_id id) {
    return OPTIONS[static_cast<int>(id)];
}

// The option as a message names it: "-x", or "--name" for one taken by its long name only.
const char* option_word(const option_spec& option);

// The option the walk takes as "-x", or nullptr.
const option_spec* option_of_letter(char letter);
// The option whose long name is the `length` characters at `name`, or nullptr.
const option_spec* option_of_long_name(const char* name, std::size_t length);

// The files of a run in the order the clash check compares them: the inputs, then the
// outputs, each in the order of the table.
constexpr int count_files(bool outputs) {
    int n = 0;
    for (const option_spec& o : OPTIONS) {
        n += o.role != file_role::none && (o.role != file_role::input) == outputs ? 1 : 0;
    }
    return n;
}
constexpr int INPUT_FILES = count_files(false);
constexpr int NAMED_FILE_SLOTS = INPUT_FILES + count_files(true);

struct named_file_order {
    const option_spec* options[NAMED_FILE_SLOTS];
};

constexpr named_file_order named_files() {
    named_file_order order{};
    int n = 0;
    for (bool outputs : {false, true}) {
        for (const option_spec& o : OPTIONS) {
            if (o.role != file_role::none && (o.role != file_role::input) == outputs) {
                order.options[n++] = &o;
            }
        }
    }
    return order;
}
inline constexpr named_file_order NAMED_FILES = named_files();

} // namespace lorvenk::app
