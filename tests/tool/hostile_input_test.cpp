// Hostile inputs end to end: each run either completes with its entry or fails with its
// message and status 1, and a failed run leaves the results file byte for byte as it was.
// A trailing odd byte is a partial 16-bit item, which is the end of the data, not an error:
// such a run gives the same entry as its twin without that byte.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FRAME_BYTES = 2 * 160; // at 8000 Hz
const std::string EARLIER = "earlier entry\n";

const std::string REF_ECHO = "\nReference file:  a.raw\n";
const std::string PROC_ECHO = "Evaluated file:  b.raw\n";
const std::string RESULTS_ECHO = "Results text file: r.txt\n ";
const std::string RATE_ECHO = "Sampling frequency =  8000 Hz\n\n";
const std::string VAD_ECHO = "VAD File:  f.vad\n\n";
const std::string ECHOES = REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_ECHO;
const std::string DONE = "\n Done.\n\n";
const std::string MISSING_FLAGS =
    "Warning: execution terminated caused by missing data in the VAD file:\n"
    "         the VAD file must have the same length as the # of Frames!\n";

std::string random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(count, '\0');
    for (char& b : bytes) {
        b = static_cast<char>(rng() & 0xff);
    }
    return bytes;
}

// Two frames and a partial third of noise at 8000 Hz: 2 * 320 + 14 bytes.
const std::string SIGNAL_A = random_bytes(2 * FRAME_BYTES + 14, 1);
const std::string SIGNAL_B = random_bytes(2 * FRAME_BYTES + 14, 2);
const std::string TWO_FLAGS("\x01\x00\x01\x00", 4);

std::vector<std::string> args_with(const char* ref, const char* proc, const char* results,
                                   const char* flags = nullptr) {
    std::vector<std::string> args{"-i", ref, "-o", proc, "-t", results, "-r", "8000"};
    if (flags != nullptr) {
        args.push_back("-v");
        args.push_back(flags);
    }
    return args;
}

const std::vector<std::string> PLAIN_ARGS = args_with("a.raw", "b.raw", "r.txt");
const std::vector<std::string> FLAG_ARGS = args_with("a.raw", "b.raw", "r.txt", "f.vad");

std::string entry_without_bands(const std::vector<std::string>& args) {
    return echoed_command(args) + "\nFor all Frames\n\n" + std::string(126, '-') + "\n\n";
}

int band_line_count(const std::string& text) {
    int lines = 0;
    for (std::size_t at = text.find("Ener Ratio"); at != std::string::npos;
         at = text.find("Ener Ratio", at + 1)) {
        ++lines;
    }
    return lines;
}

using prepare_fn = std::function<void(const fs::path&)>;

std::function<void(const fs::path&)> put(const char* name, std::string bytes) {
    return [name, bytes](const fs::path& dir) { write_file(dir / name, bytes); };
}

enum class results_outcome {
    unchanged,       // byte for byte as before the run
    entry_like_twin, // one entry appended, equal to the twin run's entry
    entry_no_bands,  // one entry appended, with no band line
};

struct hostile_case {
    const char* name;
    std::vector<std::string> args;
    prepare_fn prepare;  // changes to the standard folder
    std::string console; // after the banner
    int status;
    results_outcome outcome;
    prepare_fn twin = nullptr; // for entry_like_twin: the folder without the odd bytes
    int band_lines = 0;        // for entry_like_twin
    bool needs_permissions = false;
};

// Every case starts from a.raw, b.raw, f.vad, a results file r.txt holding an earlier entry,
// and an empty folder d.
void prepare_standard(const fs::path& dir) {
    write_file(dir / "a.raw", SIGNAL_A);
    write_file(dir / "b.raw", SIGNAL_B);
    write_file(dir / "f.vad", TWO_FLAGS);
    write_file(dir / "r.txt", EARLIER);
    fs::create_directory(dir / "d");
}

const std::string RANDOM_A = random_bytes(5 * FRAME_BYTES + 91, 3); // 5 frames, odd length
const std::string RANDOM_B = random_bytes(7 * FRAME_BYTES + 3, 4);  // 7 frames, odd length
const std::string RANDOM_FLAGS =
    std::string("\x5a\x00", 2) + random_bytes(8, 5) + "\x7f"; // 5 flags, the first active, + 1 byte

std::vector<hostile_case> hostile_cases() {
    return {
        {"reference_is_a_directory", args_with("d", "b.raw", "r.txt"), nullptr,
         "\nReference file:  d\n" + PROC_ECHO + RESULTS_ECHO + RATE_ECHO +
             "Error reading reference input file: d !!\n",
         1, results_outcome::unchanged},
        {"processed_is_a_directory", args_with("a.raw", "d", "r.txt"), nullptr,
         REF_ECHO + "Evaluated file:  d\n" + RESULTS_ECHO + RATE_ECHO +
             "Error reading evaluated input file: d !!\n",
         1, results_outcome::unchanged},
        {"processed_is_a_directory_and_reference_empty", args_with("a.raw", "d", "r.txt"),
         put("a.raw", ""),
         REF_ECHO + "Evaluated file:  d\n" + RESULTS_ECHO + RATE_ECHO +
             "Error reading evaluated input file: d !!\n",
         1, results_outcome::unchanged},
        {"flag_file_is_a_directory", args_with("a.raw", "b.raw", "r.txt", "d"), nullptr,
         ECHOES + "VAD File:  d\n\n" + "Error reading VAD input file: d !!\n", 1,
         results_outcome::unchanged},
        {"results_is_a_directory", args_with("a.raw", "b.raw", "d"), nullptr,
         REF_ECHO + PROC_ECHO + "Error opening results text file: d !!\n", 1,
         results_outcome::unchanged},
        {"results_is_a_link_to_a_full_device", args_with("a.raw", "b.raw", "full"),
         [](const fs::path& dir) { fs::create_symlink("/dev/full", dir / "full"); },
         REF_ECHO + PROC_ECHO + "Results text file: full\n " + RATE_ECHO + frame_counter(2) +
             "Error writing results text file: full !!\n",
         1, results_outcome::unchanged},
        {"results_in_a_read_only_folder", args_with("a.raw", "b.raw", "ro/r.txt"),
         [](const fs::path& dir) {
             fs::create_directory(dir / "ro");
             fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
         },
         REF_ECHO + PROC_ECHO + "Error opening results text file: ro/r.txt !!\n", 1,
         results_outcome::unchanged, nullptr, 0, true},
        {"unreadable_reference", PLAIN_ARGS,
         [](const fs::path& dir) { fs::permissions(dir / "a.raw", fs::perms::none); },
         "Error opening reference input file: a.raw !!\n", 1, results_outcome::unchanged, nullptr,
         0, true},
        {"empty_reference_and_processed", PLAIN_ARGS,
         [](const fs::path& dir) {
             write_file(dir / "a.raw", "");
             write_file(dir / "b.raw", "");
         },
         ECHOES + DONE, 0, results_outcome::entry_no_bands},
        {"empty_processed", PLAIN_ARGS, put("b.raw", ""), ECHOES + DONE, 0,
         results_outcome::entry_no_bands},
        {"empty_flag_file", FLAG_ARGS, put("f.vad", ""),
         ECHOES + VAD_ECHO + frame_counter(1) + MISSING_FLAGS, 1, results_outcome::unchanged},
        {"single_byte_signals", PLAIN_ARGS,
         [](const fs::path& dir) {
             write_file(dir / "a.raw", "\x01");
             write_file(dir / "b.raw", "\x02");
         },
         ECHOES + DONE, 0, results_outcome::entry_no_bands},
        {"reference_of_two_frames_and_an_odd_byte", PLAIN_ARGS,
         put("a.raw", SIGNAL_A.substr(0, 2 * FRAME_BYTES + 1)), ECHOES + frame_counter(2) + DONE, 0,
         results_outcome::entry_like_twin, put("a.raw", SIGNAL_A.substr(0, 2 * FRAME_BYTES)), 1},
        {"reference_one_byte_short_of_two_frames", PLAIN_ARGS,
         put("a.raw", SIGNAL_A.substr(0, 2 * FRAME_BYTES - 1)), ECHOES + frame_counter(1) + DONE, 0,
         results_outcome::entry_like_twin, put("a.raw", SIGNAL_A.substr(0, FRAME_BYTES)), 1},
        {"processed_of_odd_length", PLAIN_ARGS,
         put("b.raw", SIGNAL_B.substr(0, 2 * FRAME_BYTES + 3)), ECHOES + frame_counter(2) + DONE, 0,
         results_outcome::entry_like_twin, put("b.raw", SIGNAL_B.substr(0, 2 * FRAME_BYTES)), 1},
        {"flag_file_with_an_odd_trailing_byte", FLAG_ARGS, put("f.vad", TWO_FLAGS + "\x01"),
         ECHOES + VAD_ECHO + frame_counter(2) + DONE, 0, results_outcome::entry_like_twin,
         put("f.vad", TWO_FLAGS), 1},
        {"flag_file_with_an_odd_byte_in_place_of_a_flag", FLAG_ARGS,
         put("f.vad", TWO_FLAGS.substr(0, 3)), ECHOES + VAD_ECHO + frame_counter(2) + MISSING_FLAGS,
         1, results_outcome::unchanged},
        {"random_bytes", FLAG_ARGS,
         [](const fs::path& dir) {
             write_file(dir / "a.raw", RANDOM_A);
             write_file(dir / "b.raw", RANDOM_B);
             write_file(dir / "f.vad", RANDOM_FLAGS);
         },
         ECHOES + VAD_ECHO + frame_counter(5) + DONE, 0, results_outcome::entry_like_twin,
         [](const fs::path& dir) {
             write_file(dir / "a.raw", RANDOM_A.substr(0, RANDOM_A.size() - 1));
             write_file(dir / "b.raw", RANDOM_B.substr(0, RANDOM_B.size() - 1));
             write_file(dir / "f.vad", RANDOM_FLAGS.substr(0, RANDOM_FLAGS.size() - 1));
         },
         1},
    };
}

void PrintTo(const hostile_case& c, std::ostream* os) {
    *os << c.name;
}

// Runs `args` in a fresh standard folder changed by `prepare` and `extra`; returns the run and
// the results file's contents afterwards.
struct folder_run {
    scratch_dir dir;
    tool_result result;
    std::string results;

    folder_run(const std::vector<std::string>& args, const prepare_fn& prepare) {
        prepare_standard(dir.path);
        if (prepare) {
            prepare(dir.path);
        }
        result = run_tool(dir.path, args);
        results = read_file(dir.path / "r.txt");
    }
    ~folder_run() {
        // Give write permission back so the folder can be removed.
        std::error_code ignored;
        fs::permissions(dir.path / "ro", fs::perms::owner_all, ignored);
    }
};

class HostileInput : public ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileInput, CompletesOrFailsLoudlyWithResultsIntact) {
    const hostile_case& c = GetParam();
    if (c.needs_permissions && geteuid() == 0) {
        GTEST_SKIP() << "permissions do not bind the superuser";
    }
    folder_run run(c.args, c.prepare);
    EXPECT_EQ(run.result.console, BANNER + c.console);
    EXPECT_EQ(run.result.status, c.status);
    switch (c.outcome) {
    case results_outcome::unchanged:
        EXPECT_EQ(run.results, EARLIER);
        EXPECT_FALSE(fs::exists(run.dir.path / "ro" / "r.txt"));
        EXPECT_TRUE(fs::is_empty(run.dir.path / "d"));
        break;
    case results_outcome::entry_no_bands:
        EXPECT_EQ(run.results, EARLIER + entry_without_bands(c.args));
        break;
    case results_outcome::entry_like_twin: {
        folder_run twin(c.args, c.twin);
        ASSERT_EQ(twin.result.status, 0);
        ASSERT_EQ(band_line_count(twin.results), c.band_lines);
        EXPECT_EQ(run.results, twin.results);
        break;
    }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInput, ::testing::ValuesIn(hostile_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs the tool in `dir` with files limited to `max_bytes`, as a quota or a nearly full disk
// would: the entry's write stops part-way. The console goes through a pipe, which the limit
// does not touch.
int run_with_file_size_limit(const fs::path& dir, const std::vector<std::string>& args,
                             rlim_t max_bytes, std::string& console) {
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const rlimit limit{max_bytes, max_bytes};
        if (chdir(dir.c_str()) != 0 || dup2(pipe_fds[1], 1) < 0 ||
            setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(127);
        }
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        std::signal(SIGXFSZ, SIG_IGN); // a write past the limit fails instead of killing
        std::vector<std::string> copies = args;
        std::vector<char*> argv{const_cast<char*>("lorvenk")};
        for (std::string& a : copies) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        execv(LORVENK_BINARY, argv.data());
        _exit(127);
    }
    close(pipe_fds[1]);
    char buf[4096];
    for (ssize_t got; (got = read(pipe_fds[0], buf, sizeof buf)) > 0;) {
        console.append(buf, static_cast<std::size_t>(got));
    }
    close(pipe_fds[0]);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

TEST(HostileResults, EntryCutShortByAFileSizeLimitIsTakenBackWhole) {
    scratch_dir dir;
    prepare_standard(dir.path);
    std::string console;
    const int status = run_with_file_size_limit(dir.path, PLAIN_ARGS, EARLIER.size() + 40, console);
    EXPECT_EQ(console,
              BANNER + ECHOES + frame_counter(2) + "Error writing results text file: r.txt !!\n");
    EXPECT_EQ(status, 1);
    EXPECT_EQ(read_file(dir.path / "r.txt"), EARLIER);
}

} // namespace
