#include "app/command_line.h"

#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "analysis/analysis_params.h"
#include "app/band_list.h"
#include "app/console_plan.h"
#include "app/lock_timeout.h"
#include "app/option_reader.h"
#include "app/output_clash.h"
#include "app/thread_count.h"
#include "app/whole_number.h"

namespace {

// Outputs that are appended to: created if missing, never truncated.
constexpr const char* APPENDED_LETTERS = "tcj";

// An echo of an option; a quiet run has no console.
[[gnu::format(printf, 2, 3)]] void echo(std::FILE* console, const char* format, ...) {
    if (console == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vfprintf(console, format, args);
    va_end(args);
}

// The echo of an option that names a file: the path between these two texts.
struct path_echo {
    const char* before; // nullptr: the option is not echoed
    const char* after;
};

constexpr path_echo NO_ECHO = {nullptr, nullptr};

void echo_path(std::FILE* console, const path_echo& text, const char* path) {
    if (text.before != nullptr) {
        echo(console, "%s%s%s", text.before, path, text.after);
    }
}

// A channel number: decimal digits only, from 1 to INT_MAX.
bool parse_channel(const char* value, int& channel) {
    std::int64_t n = 0;
    if (!read_whole_number(value, INT_MAX, n) || n < 1) {
        return false;
    }
    channel = static_cast<int>(n);
    return true;
}

// Only the first argument asks for help: a word beginning with "-h" (only the letter
// counts, as for every option) or exactly "--help".
bool is_help_request(const char* word) {
    return (word[0] == '-' && word[1] == 'h') || std::strcmp(word, "--help") == 0;
}

// The index of the last -b the walk can reach, or 0 when there is none: only that list is
// judged, as the last occurrence of any option wins.
int last_bands_option(int argc, const char* const* argv) {
    int last = 0;
    for (int i = 1; i < argc;) {
        const read_option_result option = read_option(argc, argv, i);
        if (option.kind != option_kind::letter) {
            break;
        }
        if (option.letter == 'b') {
            last = i;
        }
        i = option.next;
    }
    return last;
}

// An input file opened for reading; "-" is standard input, through a descriptor of its own.
std::FILE* open_input(const char* path) {
    if (!is_standard_input(path)) {
        return std::fopen(path, "rb");
    }
    const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "rb") : nullptr;
    if (file == nullptr && fd >= 0) {
        ::close(fd);
    }
    return file;
}

// Opens the input `path` into `slot`, closing what the slot held, and prints the echo; else
// the fault `failure` names the path.
run_fault open_into(owned_file& slot, const char*& slot_path, const char* path,
                    const path_echo& echo_text, fault failure, std::FILE* console) {
    slot.reset();
    slot.reset(open_input(path));
    if (slot == nullptr) {
        return fault_of(failure, path);
    }
    slot_path = path;
    echo_path(console, echo_text, path);
    return NO_FAULT;
}

// Looks for an output that keeps appearing and vanishing under other runs before giving up.
constexpr int MAX_LOOKS = 4;

void release_slot(output_slot& slot) {
    slot.fd.reset();
    slot.id = file_identity{};
    slot.via_console = false;
    slot.standard_output = false;
}

// Finds the file of an output without changing it: an existing one is opened for writing
// (without truncating), which tells whether it could be written as the option asks; a
// missing one is located by its folder, which must let a file be created. Prints the echo
// (only the results file has one); else the fault `failure` names the path. "-" is standard
// output itself, through a descriptor of its own that shares its offset.
run_fault locate_output(output_slot& slot, const char*& slot_path, const char* path, bool appended,
                        const file_identity& console_id, const path_echo& echo_text, fault failure,
                        std::FILE* console) {
    release_slot(slot);
    slot_path = nullptr;
    bool found = false;
    slot.standard_output = is_standard_output(path);
    if (slot.standard_output) {
        slot.fd.reset(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
        found = slot.fd.get() >= 0 && identity_of_descriptor(slot.fd.get(), slot.id);
        slot.via_console = same_file(slot.id, console_id);
    }
    // Another run may create a missing file between the two looks (concurrent runs that
    // share a results file do): then it is looked for again, as the existing file it now is.
    for (int look = 0; look < MAX_LOOKS && !found && !slot.standard_output; ++look) {
        slot.fd.reset(::open(path, O_WRONLY | O_CLOEXEC | (appended ? O_APPEND : 0)));
        if (slot.fd.get() >= 0) {
            found = identity_of_descriptor(slot.fd.get(), slot.id);
            slot.via_console = same_file(slot.id, console_id);
            break;
        }
        if (errno != ENOENT) {
            break;
        }
        char folder[PATH_MAX];
        found = identity_of_missing(path, slot.id, folder) &&
                ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
        struct stat now {};
        if (!found && ::lstat(path, &now) != 0) {
            break;  // still missing: the folder is what refuses it
        }
    }
    if (!found) {
        release_slot(slot);
        return fault_of(failure, path);
    }
    slot_path = path;
    echo_path(console, echo_text, path);
    return NO_FAULT;
}

// Acts on an option that takes no value.
void take_flag(char letter, run_setup& setup) {
    switch (letter) {
    case 'q':
        setup.quiet = true;
        break;
    }
}

// Acts on an option and its value: one case per letter. `judged` is false for a -b that a
// later one replaces.
run_fault take_option(char letter, const char* value, bool judged, run_setup& setup,
                      const file_identity& console_id, std::FILE* console) {
    switch (letter) {
    case 'i':
        return open_into(setup.reference, setup.reference_path, value,
                         {"\nReference file:  ", "\n"}, fault::open_reference, console);
    case 'o':
        return open_into(setup.processed, setup.processed_path, value,
                         {"Evaluated file:  ", "\n"}, fault::open_processed, console);
    case 't':
        return locate_output(setup.results_out, setup.results_path, value, true, console_id,
                             {"Results text file: ", "\n "}, fault::open_results, console);
    case 'v':
        return open_into(setup.flags, setup.flags_path, value, {"VAD File:  ", "\n\n"},
                         fault::open_flags, console);
    case 'r':
        setup.fs = static_cast<float>(std::strtod(value, nullptr));
        echo(console, "Sampling frequency = %5.0f Hz\n\n", static_cast<double>(setup.fs));
        return NO_FAULT;
    case 'b':
        if (!judged) {
            return NO_FAULT;
        }
        if (!parse_band_list(value, setup.bands)) {
            return fault_of(fault::bad_bands);
        }
        setup.custom_bands = true;
        echo(console, "Frequency bands: %s Hz\n", value);
        return NO_FAULT;
    case 'k':  // no echo, so the console stays as without it
        return parse_channel(value, setup.channel) ? NO_FAULT : fault_of(fault::bad_channel);
    case 'n':  // --threads, no echo: the console stays as without it
        return read_thread_count(value, setup.threads) ? NO_FAULT : fault_of(fault::bad_threads);
    case 'w':  // --lock-timeout, no echo either
        return read_lock_timeout(value, setup.lock_timeout_s) ? NO_FAULT
                                                              : fault_of(fault::bad_lock_timeout);
    case 'd':  // no echo: the delay is told once it is known, before the first frame
        if (!parse_delay_option(value, setup.delay)) {
            return fault_of(fault::bad_delay);
        }
        return NO_FAULT;
    case 'c':
        return locate_output(setup.csv_out, setup.csv_path, value, true, console_id, NO_ECHO,
                             fault::open_csv, console);
    case 'j':
        return locate_output(setup.json_out, setup.json_path, value, true, console_id, NO_ECHO,
                             fault::open_json, console);
    case 'p': // per-frame trace: no echo, so the console stays as without it
        return locate_output(setup.trace_out, setup.trace_path, value, false, console_id, NO_ECHO,
                             fault::open_trace, console);
    case 'g': // picture: no echo, so the console stays as without it
        return locate_output(setup.picture_out, setup.picture_path, value, false, console_id,
                             NO_ECHO, fault::open_picture, console);
    }
    return fault_of(fault::usage);
}

// Every option with its value, in command-line order. `stop` is left at the index where the
// walk ended.
run_fault walk_options(int argc, const char* const* argv, int last_bands, run_setup& setup,
                       const file_identity& console_id, std::FILE* console, int& stop) {
    int& i = stop;
    for (i = 1; i < argc;) {
        const read_option_result option = read_option(argc, argv, i);
        if (option.kind != option_kind::letter) {
            return fault_of(fault::usage);
        }
        if (letter_in(option.letter, FLAG_LETTERS)) {
            take_flag(option.letter, setup);
            i = option.next;
            continue;
        }
        if (letter_in(option.letter, FILE_LETTERS) && option.value[0] == '\0') {
            return fault_of(fault::usage);
        }
        const run_fault taken =
            take_option(option.letter, option.value, i == last_bands, setup, console_id, console);
        if (taken.kind != fault::none) {
            return taken;
        }
        i = option.next;
    }
    return NO_FAULT;
}

file_identity identity_of_stream(const owned_file& stream) {
    file_identity id{};
    if (stream != nullptr) {
        identity_of_descriptor(fileno(stream.get()), id);
    }
    return id;
}

// Standard input can feed one input only: the first two of -i, -o and -v that read it.
run_fault standard_input_twice(const run_setup& setup) {
    const char* paths[] = {setup.reference_path, setup.processed_path, setup.flags_path};
    const char letters[] = {'i', 'o', 'v'};
    int first = -1;
    for (int n = 0; n < 3; ++n) {
        if (!is_standard_input(paths[n])) {
            continue;
        }
        if (first >= 0) {
            run_fault f = fault_of(fault::two_standard_inputs);
            f.earlier = letters[first];
            f.later = letters[n];
            return f;
        }
        first = n;
    }
    return NO_FAULT;
}

file_clash clash_in(const run_setup& setup) {
    const named_file files[NAMED_FILE_SLOTS] = {
        {setup.reference_path, identity_of_stream(setup.reference)},
        {setup.processed_path, identity_of_stream(setup.processed)},
        {setup.flags_path, identity_of_stream(setup.flags)},
        {setup.results_path, setup.results_out.id},
        {setup.csv_path, setup.csv_out.id},
        {setup.json_path, setup.json_out.id},
        {setup.trace_path, setup.trace_out.id},
        {setup.picture_path, setup.picture_out.id},
    };
    return first_clash(files);
}

// A results or record file as it has always been left by an earlier occurrence of its
// option that a later one replaced: created if missing, nothing written. "-" is no file.
void create_replaced_outputs(int argc, const char* const* argv, int walk_stop,
                             const run_setup& setup) {
    for (int i = 1; i < walk_stop;) {
        const read_option_result option = read_option(argc, argv, i);
        const char* value = option.value;
        if (letter_in(option.letter, APPENDED_LETTERS) && value != setup.results_path &&
            value != setup.csv_path && value != setup.json_path && !is_standard_output(value)) {
            const int fd = ::open(value, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        i = option.next;
    }
}

// Turns a located results or record file into the stream that the run appends to: the
// console's own file through a descriptor that shares its offset, the file opened while
// the options were read, or a new file.
bool open_appended(output_slot& slot, owned_file& stream, const char* path, int console_fd) {
    if (path == nullptr) {
        return true;
    }
    owned_fd fd = std::move(slot.fd);
    if (slot.via_console) {
        fd.reset(::fcntl(console_fd, F_DUPFD_CLOEXEC, 0));
    } else if (fd.get() < 0) {
        fd.reset(::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    }
    if (fd.get() < 0) {
        return false;
    }
    stream.reset(::fdopen(fd.get(), "w"));
    if (stream == nullptr) {
        return false;
    }
    fd.release();  // the stream closes it now
    return true;
}

// Creates the results and record files, once the command line has named no file twice.
// A file that could be located but not created (it vanished, the disk has no room for one
// more file) is the fault of its option.
run_fault open_appended_outputs(run_setup& setup, int console_fd) {
    if (!open_appended(setup.results_out, setup.results, setup.results_path, console_fd)) {
        return fault_of(fault::open_results, setup.results_path);
    }
    if (!open_appended(setup.csv_out, setup.csv, setup.csv_path, console_fd)) {
        return fault_of(fault::open_csv, setup.csv_path);
    }
    if (!open_appended(setup.json_out, setup.json, setup.json_path, console_fd)) {
        return fault_of(fault::open_json, setup.json_path);
    }
    return NO_FAULT;
}

} // namespace

run_fault parse_command_line(int argc, const char* const* argv, run_setup& setup,
                             std::FILE* console) {
    setup = run_setup{};
    setup.argc = argc;
    setup.argv = argv;
    if (argc >= 2 && is_help_request(argv[1])) {
        return fault_of(fault::help);
    }
    if (argc < 5) {
        return fault_of(fault::usage);
    }
    const int console_fd = console != nullptr ? fileno(console) : -1;
    file_identity console_id{};
    if (console_fd >= 0) {
        identity_of_descriptor(console_fd, console_id);
    }
    int walk_stop = 1;
    const run_fault walked = walk_options(argc, argv, last_bands_option(argc, argv), setup,
                                          console_id, console, walk_stop);
    const run_fault twice = standard_input_twice(setup);
    if (walked.kind == fault::none && twice.kind != fault::none) {
        return twice;
    }
    const file_clash clash = clash_in(setup);
    if (clash.found) {
        if (walked.kind != fault::none) {
            return walked;
        }
        run_fault same = fault_of(fault::same_file, clash.path);
        same.earlier = clash.earlier;
        same.later = clash.later;
        return same;
    }
    // A command line that stopped early still leaves its results file created, as it always
    // has; only its own fault is shown.
    create_replaced_outputs(argc, argv, walk_stop, setup);
    const run_fault opened = open_appended_outputs(setup, console_fd);
    if (walked.kind != fault::none) {
        return walked;
    }
    if (opened.kind != fault::none) {
        return opened;
    }
    if (setup.reference == nullptr || setup.processed == nullptr || setup.results == nullptr) {
        return fault_of(fault::usage);
    }
    if (!is_accepted_rate(setup.fs)) {
        return fault_of(fault::bad_rate);
    }
    return NO_FAULT;
}
