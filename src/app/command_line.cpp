#include "app/command_line.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "analysis/analysis_params.h"
#include "app/band_list.h"

namespace {

// Every option letter the walk knows. All but the ones in FLAG_LETTERS take a value.
constexpr const char* OPTION_LETTERS = "iortvbcjpgqk";
constexpr const char* FLAG_LETTERS = "q";
// Options whose value names a file: an empty value is a usage fault.
constexpr const char* FILE_LETTERS = "iotvcjpg";

bool letter_in(char letter, const char* letters) {
    return letter != '\0' && std::strchr(letters, letter) != nullptr;
}

// Only the first argument asks for help: a word beginning with "-h" (only the letter
// counts, as for every option) or exactly "--help".
bool is_help_request(const char* word) {
    return (word[0] == '-' && word[1] == 'h') || std::strcmp(word, "--help") == 0;
}

// Opens `path` into `slot`, closing what the slot held. Prints the echo (the record
// files, the trace and the picture have none) or the message.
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

// A channel number: decimal digits only, from 1 to INT_MAX.
bool parse_channel(const char* value, int& channel) {
    if (value[0] == '\0') {
        return false;
    }
    long long n = 0;
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        n = 10 * n + (*p - '0');
        if (n > INT_MAX) {
            return false;
        }
    }
    if (n < 1) {
        return false;
    }
    channel = static_cast<int>(n);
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

// Acts on an option and its value: one case per letter.
command_line_status take_option(char letter, const char* value, run_setup& setup,
                                std::FILE* console) {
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
        return opened(open_into(setup.results, setup.results_path, value, "a",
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
        if (!parse_band_list(value, setup.bands)) {
            std::fputs("Incorrect frequency bands specified.\n\n", console);
            return command_line_status::bad_bands;
        }
        setup.custom_bands = true;
        std::fprintf(console, "Frequency bands: %s Hz\n", value);
        return command_line_status::ok;
    case 'k':  // no echo, so the console stays as without it
        if (!parse_channel(value, setup.channel)) {
            std::fputs("Incorrect channel specified.\n\n", console);
            return command_line_status::bad_channel;
        }
        return command_line_status::ok;
    case 'c':
        return opened(open_into(setup.csv, setup.csv_path, value, "a", nullptr,
                                "Error opening CSV results file: %s !!\n", console));
    case 'j':
        return opened(open_into(setup.json, setup.json_path, value, "a", nullptr,
                                "Error opening JSON results file: %s !!\n", console));
    case 'p':  // per-frame trace: no echo, so the console stays as without it
        return opened(open_into(setup.trace, setup.trace_path, value, "w", nullptr,
                                "Error opening trace file: %s !!\n", console));
    case 'g':  // picture: no echo, so the console stays as without it
        return opened(open_into(setup.picture, setup.picture_path, value, "w", nullptr,
                                "Error opening picture file: %s !!\n", console));
    }
    return command_line_status::usage;
}

} // namespace

command_line_status parse_command_line(int argc, const char* const* argv, run_setup& setup,
                                       std::FILE* console) {
    setup = run_setup{};
    setup.fs = -1.0f;
    setup.argc = argc;
    setup.argv = argv;
    if (argc >= 2 && is_help_request(argv[1])) {
        return command_line_status::help;
    }
    if (argc < 5) {
        return command_line_status::usage;
    }
    for (int i = 1; i < argc;) {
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
        const command_line_status status = take_option(letter, value, setup, console);
        if (status != command_line_status::ok) {
            return status;
        }
        i += 2;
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
}
