// The option walk on arbitrary argument vectors. The input is the arguments after the program
// name, separated by NUL bytes. The walk runs in a scratch folder (entered for each input and
// left after it) holding a few files it may open; arguments are made relative to that folder first
// (a leading '/' and every ".." component are mangled), so that nothing outside it is ever opened
// or created. After each input every stream is closed and every file the input created is removed.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/command_line.h"
#include "app/run_setup.h"
#include "app/usage.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;
using namespace lorvenk::app;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_ARGS = 64;
const char* const KEPT_NAMES[] = {"ref.raw", "proc.raw", "flags.vad", "results.txt", "dir"};

// Plain storage, so that it is still there when the exit handler removes the folder.
char scratch_folder[4096];

struct scratch_state {
    int folder_fd;
    int caller_fd; // the fuzzer's own folder, where it writes corpus and crash files
    std::FILE* console;
    int lowest_free_fd;
};

int lowest_free_fd(std::FILE* console) {
    const int fd = fcntl(fileno(console), F_DUPFD, 0);
    close(fd);
    return fd;
}

void remove_scratch();

constexpr std::size_t KEPT_SIGNAL_BYTES = 4 * 960;

// Writes the files an input may open, where missing or changed.
void restore_kept_files() {
    const std::string pcm(KEPT_SIGNAL_BYTES, '\x11');
    for (const char* name : {"ref.raw", "proc.raw", "flags.vad"}) {
        std::error_code missing;
        if (fs::file_size(name, missing) == KEPT_SIGNAL_BYTES) {
            continue;
        }
        std::FILE* f = std::fopen(name, "wb");
        std::fwrite(pcm.data(), 1, pcm.size(), f);
        std::fclose(f);
    }
    if (!fs::exists("results.txt")) {
        std::fclose(std::fopen("results.txt", "a"));
    }
}

scratch_state& scratch() {
    static scratch_state state = [] {
        scratch_state s{};
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp") + "/lorvenk_fuzz_XXXXXX";
        s.caller_fd = open(".", O_RDONLY | O_DIRECTORY);
        if (s.caller_fd < 0 || mkdtemp(pattern.data()) == nullptr || chdir(pattern.c_str()) != 0) {
            std::abort();
        }
        std::snprintf(scratch_folder, sizeof scratch_folder, "%s", pattern.c_str());
        s.folder_fd = open(".", O_RDONLY | O_DIRECTORY);
        restore_kept_files();
        fs::create_directory("dir");
        s.console = std::fopen("/dev/null", "w");
        if (s.console == nullptr) {
            std::abort();
        }
        s.lowest_free_fd = lowest_free_fd(s.console);
        std::atexit(remove_scratch);
        if (s.folder_fd < 0 || fchdir(s.caller_fd) != 0) {
            std::abort();
        }
        return s;
    }();
    return state;
}

void remove_scratch() {
    std::error_code ignored;
    fs::remove_all(scratch_folder, ignored);
}

bool is_kept(const std::string& name) {
    for (const char* kept : KEPT_NAMES) {
        if (name == kept) {
            return true;
        }
    }
    return false;
}

// Keeps a path inside the current folder: no leading '/', no ".." component.
void confine(std::string& arg) {
    if (!arg.empty() && arg[0] == '/') {
        arg[0] = '_';
    }
    std::size_t start = 0;
    while (start <= arg.size()) {
        std::size_t end = arg.find('/', start);
        if (end == std::string::npos) {
            end = arg.size();
        }
        if (end - start == 2 && arg.compare(start, 2, "..") == 0) {
            arg[start] = '_';
        }
        start = end + 1;
    }
}

// Removes whatever an input created: a results file opens for appending, so a name that did
// not exist is left behind as an empty file, in the scratch folder or in "dir".
void sweep_created_files() {
    for (const char* folder : {".", "dir"}) {
        DIR* listing = opendir(folder);
        if (listing == nullptr) {
            std::abort();
        }
        while (const dirent* entry = readdir(listing)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || (folder[0] == '.' && is_kept(name))) {
                continue;
            }
            unlink((std::string(folder) + "/" + name).c_str());
        }
        closedir(listing);
    }
}

std::vector<std::string> split_arguments(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> args;
    std::string current;
    for (std::size_t i = 0; i < size && args.size() < MAX_ARGS; ++i) {
        if (data[i] == 0) {
            args.push_back(current);
            current.clear();
        } else {
            current.push_back(static_cast<char>(data[i]));
        }
    }
    if (!current.empty() && args.size() < MAX_ARGS) {
        args.push_back(current);
    }
    for (std::string& arg : args) {
        confine(arg);
    }
    return args;
}

// Reading the command line creates files at most: it never writes, truncates or replaces one.
bool kept_files_untouched() {
    for (const char* name : {"ref.raw", "proc.raw", "flags.vad"}) {
        std::error_code missing;
        if (fs::file_size(name, missing) != KEPT_SIGNAL_BYTES) {
            return false;
        }
    }
    std::error_code missing;
    return fs::file_size("results.txt", missing) == 0;
}

bool is_accepted_rate(float fs) {
    for (float rate : {8000.0f, 11025.0f, 12000.0f, 16000.0f, 22050.0f, 24000.0f, 32000.0f,
                       44100.0f, 48000.0f, 88200.0f, 96000.0f}) {
        if (fs == rate) {
            return true;
        }
    }
    return false;
}

// A stream held without its path, or a path held without its stream.
bool slot_is_whole(const owned_file& stream, const char* path) {
    return stream == nullptr || path != nullptr;
}

bool slot_is_whole(const output_slot& slot, const char* path) {
    return slot.fd.get() < 0 || path != nullptr;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    scratch_state& state = scratch();
    std::vector<std::string> args = split_arguments(data, size);
    std::vector<const char*> argv;
    argv.push_back("lorvenk");
    for (const std::string& arg : args) {
        argv.push_back(arg.c_str());
    }
    const int argc = static_cast<int>(argv.size());
    argv.push_back(nullptr);

    if (fchdir(state.folder_fd) != 0) {
        std::abort();
    }
    // Taken for each input: libFuzzer itself may hold new descriptors by now (the pipes of the
    // symbolizer it starts when it first reports a new function).
    const int free_fd_before = lowest_free_fd(state.console);
    {
        run_setup setup;
        const run_fault status =
            parse_command_line(read_command_line(argc, argv.data()), setup, state.console);
        if (setup.argc != argc || setup.argv != argv.data()) {
            std::abort();
        }
        if (!slot_is_whole(setup.reference, setup.reference_path) ||
            !slot_is_whole(setup.processed, setup.processed_path) ||
            !slot_is_whole(setup.results, setup.results_path) ||
            !slot_is_whole(setup.flags, setup.flags_path) ||
            !slot_is_whole(setup.trace_out, setup.trace_path) ||
            !slot_is_whole(setup.picture_out, setup.picture_path)) {
            std::abort();
        }
        if (!kept_files_untouched()) {
            std::abort();
        }
        if (status.kind == fault::none &&
            (setup.reference == nullptr || setup.processed == nullptr || setup.results == nullptr ||
             !is_accepted_rate(setup.options.fs))) {
            std::abort();
        }
        // Whatever ended the walk has its message.
        report_fault(status, state.console);
    }
    // The setup has closed its streams: a stream that a repeated option replaced and nobody
    // closed shows as a lost descriptor.
    if (lowest_free_fd(state.console) != free_fd_before) {
        std::abort();
    }
    sweep_created_files();
    restore_kept_files();
    if (fchdir(state.caller_fd) != 0) {
        std::abort();
    }
    return 0;
}
