#include "app/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <unistd.h>

#include "app/band_list.h"
#include "app/output_clash.h"

namespace {

// Every option letter the walk knows. All but the ones in FLAG_LETTERS take a value.
constexpr const char* OPTION_LETTERS = "iortvbcjpgq";
constexpr const char* FLAG_LETTERS = "q";
// Options whose value names a file: an empty value is a usage fault.
constexpr const char* FILE_LETTERS = "iotvcjpg";
// Outputs that are appended to: created if missing, never truncated.
constexpr const char* APPENDED_LETTERS = "tcj";

bool letter_in(char letter, const char* letters) {
    return letter != '\0' && std::strchr(letters, letter) != nullptr;
}

bool is_accepted_rate(float fs) {
    return fs == 8000.0f || fs == 16000.0f || fs == 32000.0f || fs == 48000.0f;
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
        const char* option = argv[i];
        if (option[0] != '-' || !letter_in(option[1], OPTION_LETTERS)) {
            break;
        }
        if (letter_in(option[1], FLAG_LETTERS)) {
            i += 1;
            continue;
        }
        if (i + 1 >= argc) {
            break;
        }
        if (option[1] == 'b') {
            last = i;
        }
        i += 2;
    }
    return last;
}

// Opens `path` into `slot`, closing what the slot held. Prints the echo or the message.
bool open_into(std::FILE*& slot, const char*& slot_path, const char* path, const char* mode,
               const char* echo, const char* message, std::FILE* console) {
    if (slot != nullptr) {
        std::fclose(slot);
        slot = nullptr;
    }
    slot = std::fopen(path, mode);
    if (slot == nullptr) {
        std::fprintf(console, message, path);
        return false;
    }
    slot_path = path;
    if (echo != nullptr) {
        std::fprintf(console, echo, path);
    }
    return true;
}

void release_slot(output_slot& slot) {
    if (slot.fd >= 0) {
        ::close(slot.fd);
    }
    slot = output_slot{-1, file_identity{}, false};
}

// Finds the file of an output without changing it: an existing one is opened for writing
// (without truncating), which tells whether it could be written as the option asks; a
// missing one is located by its folder, which must let a file be created. Prints the echo
// (only the results file has one) or the message.
bool locate_output(output_slot& slot, const char*& slot_path, const char* path, bool appended,
                   const file_identity& console_id, const char* echo, const char* message,
                   std::FILE* console) {
    release_slot(slot);
    slot_path = nullptr;
    slot.fd = ::open(path, O_WRONLY | O_CLOEXEC | (appended ? O_APPEND : 0));
    bool found = false;
    if (slot.fd >= 0) {
        found = identity_of_descriptor(slot.fd, slot.id);
        slot.via_console = same_file(slot.id, console_id);
    } else if (errno == ENOENT) {
        char folder[PATH_MAX];
        found = identity_of_missing(path, slot.id, folder) &&
                ::faccessat(AT_FDCWD, folder, W_OK | X_OK, AT_EACCESS) == 0;
    }
    if (!found) {
        release_slot(slot);
        std::fprintf(console, message, path);
        return false;
    }
    slot_path = path;
    if (echo != nullptr) {
        std::fprintf(console, echo, path);
    }
    return true;
}

command_line_status opened(bool ok) {
    return ok ? command_line_status::ok : command_line_status::open_failed;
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
command_line_status take_option(char letter, const char* value, bool judged, run_setup& setup,
                                const file_identity& console_id, std::FILE* console) {
    switch (letter) {
    case 'i':
        return opened(open_into(setup.reference, setup.reference_path, value, "rb",
                                "\nReference file:  %s\n",
                                "Error opening reference input file: %s !!\n", console));
    case 'o':
        return opened(open_into(setup.processed, setup.processed_path, value, "rb",
                                "Evaluated file:  %s\n",
                                "Error opening evaluated input file: %s !!\n", console));
    case 't':
        return opened(locate_output(setup.results_out, setup.results_path, value, true, console_id,
                                    "Results text file: %s\n ",
                                    "Error opening results text file: %s !!\n", console));
    case 'v':
        return opened(open_into(setup.flags, setup.flags_path, value, "rb", "VAD File:  %s\n\n",
                                "Error opening VAD input file: %s !!\n", console));
    case 'r':
        setup.fs = static_cast<float>(std::strtod(value, nullptr));
        std::fprintf(console, "Sampling frequency = %5.0f Hz\n\n", static_cast<double>(setup.fs));
        return command_line_status::ok;
    case 'b':
        if (!judged) {
            return command_line_status::ok;
        }
        if (!parse_band_list(value, setup.bands)) {
            std::fputs("Incorrect frequency bands specified.\n\n", console);
            return command_line_status::bad_bands;
        }
        setup.custom_bands = true;
        std::fprintf(console, "Frequency bands: %s Hz\n", value);
        return command_line_status::ok;
    case 'c':
        return opened(locate_output(setup.csv_out, setup.csv_path, value, true, console_id, nullptr,
                                    "Error opening CSV results file: %s !!\n", console));
    case 'j':
        return opened(locate_output(setup.json_out, setup.json_path, value, true, console_id,
                                    nullptr, "Error opening JSON results file: %s !!\n", console));
    case 'p': // per-frame trace: no echo, so the console stays as without it
        return opened(locate_output(setup.trace_out, setup.trace_path, value, false, console_id,
                                    nullptr, "Error opening trace file: %s !!\n", console));
    case 'g': // picture: no echo, so the console stays as without it
        return opened(locate_output(setup.picture_out, setup.picture_path, value, false, console_id,
                                    nullptr, "Error opening picture file: %s !!\n", console));
    }
    return command_line_status::usage;
}

// Every option with its value, in command-line order. `stop` is left at the index where the
// walk ended.
command_line_status walk_options(int argc, const char* const* argv, int last_bands,
                                 run_setup& setup, const file_identity& console_id,
                                 std::FILE* console, int& stop) {
    int& i = stop;
    for (i = 1; i < argc;) {
        const char* option = argv[i];
        if (option[0] != '-') {
            return command_line_status::usage;
        }
        const char letter = option[1];
        if (!letter_in(letter, OPTION_LETTERS)) {
            return command_line_status::usage;
        }
        if (letter_in(letter, FLAG_LETTERS)) {
            take_flag(letter, setup);
            i += 1;
            continue;
        }
        if (i + 1 >= argc) {
            return command_line_status::usage;
        }
        const char* value = argv[i + 1];
        if (letter_in(letter, FILE_LETTERS) && value[0] == '\0') {
            return command_line_status::usage;
        }
        const command_line_status status =
            take_option(letter, value, i == last_bands, setup, console_id, console);
        if (status != command_line_status::ok) {
            return status;
        }
        i += 2;
    }
    return command_line_status::ok;
}

file_identity identity_of_stream(std::FILE* stream) {
    file_identity id{};
    if (stream != nullptr) {
        identity_of_descriptor(fileno(stream), id);
    }
    return id;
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
// option that a later one replaced: created if missing, nothing written.
void create_replaced_outputs(const char* const* argv, int walk_stop, const run_setup& setup) {
    for (int i = 1; i < walk_stop;) {
        const char letter = argv[i][1];
        if (letter_in(letter, FLAG_LETTERS)) {
            i += 1;
            continue;
        }
        const char* value = argv[i + 1];
        if (letter_in(letter, APPENDED_LETTERS) && value != setup.results_path &&
            value != setup.csv_path && value != setup.json_path) {
            const int fd = ::open(value, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        i += 2;
    }
}

// Turns a located results or record file into the stream that the run appends to: the
// console's own file through a descriptor that shares its offset, the file opened while
// the options were read, or a new file.
bool open_appended(output_slot& slot, std::FILE*& stream, const char* path, int console_fd) {
    if (path == nullptr) {
        return true;
    }
    int fd = slot.fd;
    slot.fd = -1;
    if (slot.via_console) {
        ::close(fd);
        fd = ::fcntl(console_fd, F_DUPFD_CLOEXEC, 0);
    } else if (fd < 0) {
        fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    }
    if (fd < 0) {
        return false;
    }
    stream = ::fdopen(fd, "w");
    if (stream == nullptr) {
        ::close(fd);
        return false;
    }
    return true;
}

bool opened_or_told(bool ok, const char* message, const char* path, std::FILE* console) {
    if (!ok && console != nullptr) {
        std::fprintf(console, message, path);
    }
    return ok;
}

// Creates the results and record files, once the command line has named no file twice.
// A file that could be located but not created (it vanished, the disk has no room for one
// more file) gets its open message, unless `console` is nullptr.
bool open_appended_outputs(run_setup& setup, int console_fd, std::FILE* console) {
    return opened_or_told(
               open_appended(setup.results_out, setup.results, setup.results_path, console_fd),
               "Error opening results text file: %s !!\n", setup.results_path, console) &&
           opened_or_told(open_appended(setup.csv_out, setup.csv, setup.csv_path, console_fd),
                          "Error opening CSV results file: %s !!\n", setup.csv_path, console) &&
           opened_or_told(open_appended(setup.json_out, setup.json, setup.json_path, console_fd),
                          "Error opening JSON results file: %s !!\n", setup.json_path, console);
}

} // namespace

command_line_status parse_command_line(int argc, const char* const* argv, run_setup& setup,
                                       std::FILE* console) {
    setup = run_setup{};
    for (output_slot* slot : {&setup.results_out, &setup.csv_out, &setup.json_out, &setup.trace_out,
                              &setup.picture_out}) {
        slot->fd = -1;
    }
    setup.fs = -1.0f;
    setup.argc = argc;
    setup.argv = argv;
    if (argc >= 2 && is_help_request(argv[1])) {
        return command_line_status::help;
    }
    if (argc < 5) {
        return command_line_status::usage;
    }
    const int console_fd = fileno(console);
    file_identity console_id{};
    if (console_fd >= 0) {
        identity_of_descriptor(console_fd, console_id);
    }
    int walk_stop = 1;
    const command_line_status walked = walk_options(argc, argv, last_bands_option(argc, argv),
                                                    setup, console_id, console, walk_stop);
    const file_clash clash = clash_in(setup);
    if (clash.found) {
        if (walked != command_line_status::ok) {
            return walked;
        }
        std::fprintf(console, "Same file given for -%c and -%c: %s !!\n", clash.earlier,
                     clash.later, clash.path);
        return command_line_status::clash;
    }
    // A command line that stopped early still leaves its results file created, as it always
    // has; only its own message is shown.
    create_replaced_outputs(argv, walk_stop, setup);
    const bool walk_ok = walked == command_line_status::ok;
    if (!open_appended_outputs(setup, console_fd, walk_ok ? console : nullptr) || !walk_ok) {
        return walk_ok ? command_line_status::open_failed : walked;
    }
    if (setup.reference == nullptr || setup.processed == nullptr || setup.results == nullptr) {
        return command_line_status::usage;
    }
    if (!is_accepted_rate(setup.fs)) {
        std::fputs("Incorrect sampling frequency specified.\n\n", console);
        return command_line_status::bad_rate;
    }
    return command_line_status::ok;
}

void close_streams(run_setup& setup) {
    for (std::FILE** slot : {&setup.reference, &setup.processed, &setup.results, &setup.flags,
                             &setup.csv, &setup.json, &setup.trace, &setup.picture}) {
        if (*slot != nullptr) {
            std::fclose(*slot);
            *slot = nullptr;
        }
    }
    for (output_slot* slot : {&setup.results_out, &setup.csv_out, &setup.json_out, &setup.trace_out,
                              &setup.picture_out}) {
        release_slot(*slot);
    }
}
