#include "app/command_line.h"

#include <cstdlib>
#include <initializer_list>

namespace {

bool is_accepted_rate(float fs) {
    return fs == 8000.0f || fs == 16000.0f || fs == 32000.0f || fs == 48000.0f;
}

// Opens `path` into `slot`, closing what the slot held. Prints the echo (if any) or the message.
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

} // namespace

command_line_status parse_command_line(int argc, const char* const* argv, run_setup& setup,
                                       std::FILE* console) {
    setup = run_setup{};
    setup.fs = -1.0f;
    setup.argc = argc;
    setup.argv = argv;
    if (argc < 5) {
        return command_line_status::usage;
    }
    for (int i = 1; i < argc; i += 2) {
        const char* option = argv[i];
        if (option[0] != '-') {
            return command_line_status::usage;
        }
        const char letter = option[1];
        if (letter != 'i' && letter != 'o' && letter != 'r' && letter != 't' && letter != 'v' &&
            letter != 'p' && letter != 'g') {
            return command_line_status::usage;
        }
        if (i + 1 >= argc) {
            return command_line_status::usage;
        }
        const char* value = argv[i + 1];
        if (letter != 'r' && value[0] == '\0') {
            return command_line_status::usage;
        }
        bool opened = true;
        switch (letter) {
        case 'i':
            opened = open_into(setup.reference, setup.reference_path, value, "rb",
                               "\nReference file:  %s\n",
                               "Error opening reference input file: %s !!\n", console);
            break;
        case 'o':
            opened = open_into(setup.processed, setup.processed_path, value, "rb",
                               "Evaluated file:  %s\n",
                               "Error opening evaluated input file: %s !!\n", console);
            break;
        case 't':
            opened = open_into(setup.results, setup.results_path, value, "a",
                               "Results text file: %s\n ",
                               "Error opening results text file: %s !!\n", console);
            break;
        case 'v':
            opened = open_into(setup.flags, setup.flags_path, value, "rb", "VAD File:  %s\n\n",
                               "Error opening VAD input file: %s !!\n", console);
            break;
        case 'p':  // per-frame trace: no echo, so the console stays as without it
            opened = open_into(setup.trace, setup.trace_path, value, "w", nullptr,
                               "Error opening trace file: %s !!\n", console);
            break;
        case 'g':  // picture: no echo, so the console stays as without it
            opened = open_into(setup.picture, setup.picture_path, value, "w", nullptr,
                               "Error opening picture file: %s !!\n", console);
            break;
        case 'r':
            setup.fs = static_cast<float>(std::strtod(value, nullptr));
            std::fprintf(console, "Sampling frequency = %5.0f Hz\n\n", static_cast<double>(setup.fs));
            break;
        }
        if (!opened) {
            return command_line_status::open_failed;
        }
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
                             &setup.trace, &setup.picture}) {
        if (*slot != nullptr) {
            std::fclose(*slot);
            *slot = nullptr;
        }
    }
}
