// The tool on several threads: every output the same bytes for every thread count; a flag
// file or a stream that ends or fails anywhere in a block stops the run as with one thread;
// bad thread counts refused with the usage text; memory flat however long the input.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "analysis/measurement.h"
#include "drifted_speech.h"
#include "failing_stream.h"
#include "frame_loop_support.h"
#include "lorvenk/lorvenk.h"
#include "speech_like.h"
#include "tool_run.h"

using namespace lorvenk::analysis;
using namespace lorvenk::readers;
using namespace lorvenk::run;

namespace fs = std::filesystem;

namespace {

// Sets an environment variable for one scope.
struct scoped_env {
    const char* name;
    scoped_env(const char* n, const char* value) : name(n) {
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    ~scoped_env() { unsetenv(name); }
};

// 8000 Hz, past the 10 s after which threads start: 1523 whole frames and part of one, with
// loud, quiet and silent stretches, and flags that gate a fifth of the pairs off.
struct long_run {
    static constexpr int FRAMES = 1523;
    scratch_dir dir;
    long_run() {
        std::vector<short> ref = noise(FRAMES * 160 + 77, 12000, 3);
        std::vector<short> proc = noise(ref.size(), 12000, 4);
        for (std::size_t i = 0; i < ref.size(); ++i) {
            const std::size_t f = i / 160;
            if (f % 11 == 4) {
                ref[i] = proc[i] = 0;
            } else if (f % 3 == 1) {
                proc[i] = static_cast<short>(ref[i] / 3);
            }
        }
        write_pcm(dir.path / "ref.raw", ref);
        write_pcm(dir.path / "proc.raw", proc);
        write_flags(FRAMES + 9);
    }
    void write_flags(int count) const {
        std::vector<short> flags(static_cast<std::size_t>(count));
        for (int f = 0; f < count; ++f) {
            flags[static_cast<std::size_t>(f)] = static_cast<short>(f % 5 == 2 ? 0 : 1);
        }
        write_pcm(dir.path / "flags.vad", flags);
    }
};

const std::vector<std::string> LONG_ARGS = {"-i", "ref.raw", "-o", "proc.raw", "-t", "results.txt",
                                            "-r", "8000",    "-v", "flags.vad"};

std::string echo_of_long_args() {
    return "\nReference file:  ref.raw\nEvaluated file:  proc.raw\nResults text file: "
           "results.txt\n Sampling frequency =  8000 Hz\n\nVAD File:  flags.vad\n\n";
}

struct thread_case {
    const char* name;
    std::vector<std::string> extra; // after the common arguments
    const char* env_threads;        // LORVENK_THREADS, or nullptr
    const char* force_portable;     // LORVENK_FORCE_PORTABLE, or nullptr
};

TEST(ThreadsTool, EveryThreadCountWritesTheSameBytesToEveryOutput) {
    long_run run;
    const std::vector<std::string> outputs_args = {"-p", "trace.txt", "-g", "picture.svg",
                                                   "-c", "rows.csv",  "-j", "run.jsonl"};
    const thread_case cases[] = {
        {"default", {}, nullptr, nullptr},
        {"2 threads", {"--threads", "2"}, nullptr, nullptr},
        {"3 threads", {"--threads", "3"}, nullptr, nullptr},
        {"8 threads", {"--threads", "8"}, nullptr, nullptr},
        {"3 from the environment", {}, "3", nullptr},
        {"the option over the environment", {"--threads", "8"}, "1", nullptr},
        {"8 threads, portable path", {"--threads", "8"}, nullptr, "1"},
    };
    struct written {
        std::string console, results, trace, picture, rows, record;
    };
    const auto run_with = [&](const std::vector<std::string>& extra) {
        for (const char* file :
             {"results.txt", "trace.txt", "picture.svg", "rows.csv", "run.jsonl"}) {
            fs::remove(run.dir.path / file);
        }
        const tool_result r = run_tool(run.dir.path, with(with(LONG_ARGS, outputs_args), extra));
        EXPECT_EQ(r.status, 0);
        return written{r.console,
                       after_first_line(read_file(run.dir.path / "results.txt")),
                       read_file(run.dir.path / "trace.txt"),
                       read_file(run.dir.path / "picture.svg"),
                       read_file(run.dir.path / "rows.csv"),
                       read_file(run.dir.path / "run.jsonl")};
    };
    const written one = run_with({"--threads", "1"});
    EXPECT_EQ(one.console,
              BANNER + echo_of_long_args() + frame_counter(long_run::FRAMES) + "\n Done.\n\n");
    ASSERT_NE(one.results.find("Ener Ratio"), std::string::npos);
    ASSERT_FALSE(one.trace.empty());
    ASSERT_FALSE(one.picture.empty());
    for (const thread_case& c : cases) {
        SCOPED_TRACE(c.name);
        const scoped_env threads("LORVENK_THREADS", c.env_threads);
        const scoped_env portable("LORVENK_FORCE_PORTABLE", c.force_portable);
        const written got = run_with(c.extra);
        EXPECT_EQ(got.console, one.console);
        EXPECT_EQ(got.results, one.results);
        EXPECT_EQ(got.trace, one.trace);
        EXPECT_EQ(got.picture, one.picture);
        EXPECT_EQ(got.rows, one.rows);
        EXPECT_EQ(got.record, one.record);
    }
}

// -w, with the flags and without them (then the samples after the last whole frame complete
// one more wide frame, fed while the threads hold pairs in flight), with a delay and without:
// the same bytes on every thread count. The record holds every figure to 17 digits, so its
// bytes are the doubles' bits.
TEST(ThreadsTool, WideRangeFiguresAreTheSameBytesOnEveryThreadCount) {
    long_run run;
    const std::vector<std::string> unflagged(LONG_ARGS.begin(), LONG_ARGS.end() - 2);
    const std::vector<std::string> delayed = with(LONG_ARGS, {"-d", "37"});
    for (const std::vector<std::string>& base : {LONG_ARGS, unflagged, delayed}) {
        SCOPED_TRACE(base.size() == LONG_ARGS.size()  ? "flags"
                     : base.size() < LONG_ARGS.size() ? "no flags"
                                                      : "flags and delay");
        const auto run_on = [&](const char* threads) {
            fs::remove(run.dir.path / "results.txt");
            fs::remove(run.dir.path / "rows.csv");
            fs::remove(run.dir.path / "run.jsonl");
            const tool_result r = run_tool(
                run.dir.path,
                with(base, {"-w", "-c", "rows.csv", "-j", "run.jsonl", "--threads", threads}));
            EXPECT_EQ(r.status, 0);
            return r.console + after_first_line(read_file(run.dir.path / "results.txt")) +
                   read_file(run.dir.path / "rows.csv") + read_file(run.dir.path / "run.jsonl");
        };
        const std::string one = run_on("1");
        ASSERT_NE(one.find("Wide-range figures (7-term Blackman-Harris window, 4096-point frames"),
                  std::string::npos);
        ASSERT_NE(one.find("\"gain_db_wide\":"), std::string::npos);
        for (const char* threads : {"2", "3", "8"}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(run_on(threads), one);
        }
    }
}

// In a child process: writes `bytes` into the FIFO at `path` in small pieces, as a slow
// producer would.
pid_t feed_fifo(const fs::path& path, const std::string& bytes) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr) {
            _exit(1);
        }
        std::setvbuf(out, nullptr, _IONBF, 0);
        for (std::size_t at = 0; at < bytes.size(); at += 999) {
            std::fwrite(bytes.data() + at, 1, std::min<std::size_t>(999, bytes.size() - at), out);
        }
        _exit(std::fclose(out) == 0 ? 0 : 1);
    }
    return pid;
}

TEST(ThreadsTool, SignalsAndFlagsFromFifosGiveTheSameBytes) {
    long_run run;
    const std::vector<std::string> args = with(LONG_ARGS, {"--threads", "8"});
    const tool_result from_files = run_tool(run.dir.path, args);
    ASSERT_EQ(from_files.status, 0);
    const std::string figures = after_first_line(read_file(run.dir.path / "results.txt"));
    for (const char* name : {"ref.raw", "proc.raw", "flags.vad"}) {
        const fs::path file = run.dir.path / name;
        const fs::path fifo = run.dir.path / (std::string(name) + ".fifo");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        fs::rename(file, run.dir.path / (std::string(name) + ".bytes"));
        fs::create_symlink(fifo.filename(), file);
    }
    fs::remove(run.dir.path / "results.txt");
    std::vector<pid_t> writers;
    for (const char* name : {"ref.raw", "proc.raw", "flags.vad"}) {
        writers.push_back(feed_fifo(run.dir.path / (std::string(name) + ".fifo"),
                                    read_file(run.dir.path / (std::string(name) + ".bytes"))));
    }
    const tool_result from_fifos = run_tool(run.dir.path, args);
    for (pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0); // the flags' writer may find its reader gone
    }
    EXPECT_EQ(from_fifos.status, 0);
    EXPECT_EQ(from_fifos.console, from_files.console);
    EXPECT_EQ(after_first_line(read_file(run.dir.path / "results.txt")), figures);
}

// With a delay, given or estimated (the samples read ahead for the estimate are handed out
// again): the same bytes on every thread count.
TEST(ThreadsTool, ADelayGivesTheSameBytesOnEveryThreadCount) {
    long_run run;
    for (const char* delay : {"37", "-200", "auto"}) {
        SCOPED_TRACE(delay);
        fs::remove(run.dir.path / "results.txt");
        const tool_result one =
            run_tool(run.dir.path, with(LONG_ARGS, {"-d", delay, "--threads", "1"}));
        const std::string entry = after_first_line(read_file(run.dir.path / "results.txt"));
        for (const char* threads : {"2", "8"}) {
            SCOPED_TRACE(threads);
            fs::remove(run.dir.path / "results.txt");
            const tool_result r =
                run_tool(run.dir.path, with(LONG_ARGS, {"-d", delay, "--threads", threads}));
            EXPECT_EQ(r.status, one.status);
            EXPECT_EQ(r.console, one.console);
            EXPECT_EQ(after_first_line(read_file(run.dir.path / "results.txt")), entry);
        }
    }
}

// An estimated delay, held or drifting, over a minute of speech at 48 kHz: the console, the
// entry and the record are the same bytes at 1, 2 and 8 threads, and with both signals read
// through pipes (held whole for the estimate) as from files (read again by place).
TEST(ThreadsTool, AnEstimatedDelayIsTheSameOnEveryThreadCountAndThroughPipes) {
    const std::vector<short> ref = spoken_minute("en", 48000);
    if (ref.empty()) {
        GTEST_SKIP() << "espeak-ng or sox is missing";
    }
    struct estimated_case {
        const char* name;
        std::vector<short> proc;
    };
    const estimated_case cases[] = {{"held", delayed(ref, 500)},
                                    {"drifting", drifted(ref, 500.0, -100.0)}};
    for (const estimated_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        write_pcm(dir.path / "ref.raw", ref);
        write_pcm(dir.path / "proc.raw", c.proc);
        const std::vector<std::string> args = {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt",
                                               "-r", "48000",   "-d", "auto",     "-j", "r.json"};
        const auto run_on = [&](const char* threads) {
            fs::remove(dir.path / "r.txt");
            fs::remove(dir.path / "r.json");
            tool_result r = run_tool(dir.path, with(args, {"--threads", threads}));
            return std::vector<std::string>{std::to_string(r.status), r.console,
                                            after_first_line(read_file(dir.path / "r.txt")),
                                            read_file(dir.path / "r.json")};
        };
        const std::vector<std::string> one = run_on("1");
        ASSERT_EQ(one[0], "0") << one[1];
        ASSERT_NE(one[1].find("confidence"), std::string::npos) << one[1];
        for (const char* threads : {"2", "8"}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(run_on(threads), one);
        }
        std::vector<pid_t> writers;
        for (const char* name : {"ref.raw", "proc.raw"}) {
            const fs::path fifo = dir.path / (std::string(name) + ".fifo");
            ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
            const std::string bytes = read_file(dir.path / name);
            fs::remove(dir.path / name);
            fs::create_symlink(fifo.filename(), dir.path / name);
            writers.push_back(feed_fifo(fifo, bytes));
        }
        const std::vector<std::string> piped = run_on("8");
        for (pid_t writer : writers) {
            int status = 0;
            waitpid(writer, &status, 0);
        }
        EXPECT_EQ(piped, one);
    }
}

// A 16-bit mono WAV file of the given samples' bytes, as any recorder writes it.
std::string wav_of(const std::string& pcm) {
    std::string out;
    const auto put = [&out](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    out += "RIFF";
    put(static_cast<std::uint32_t>(36 + pcm.size()), 4);
    out += "WAVEfmt ";
    put(16, 4);
    put(1, 2);     // PCM
    put(1, 2);     // mono
    put(8000, 4);  // rate
    put(16000, 4); // bytes per second
    put(2, 2);     // block align
    put(16, 2);    // bits
    out += "data";
    put(static_cast<std::uint32_t>(pcm.size()), 4);
    return out + pcm;
}

// An audio file goes through the measurement as floats: on threads too, the figures and
// the counter are those of the raw file on one thread.
TEST(ThreadsTool, AnAudioFileOnThreadsGivesTheFiguresOfTheRawFile) {
    long_run run;
    write_file(run.dir.path / "ref.wav", wav_of(read_file(run.dir.path / "ref.raw")));
    const tool_result raw = run_tool(run.dir.path, with(LONG_ARGS, {"--threads", "1"}));
    ASSERT_EQ(raw.status, 0);
    const std::string figures = after_first_line(read_file(run.dir.path / "results.txt"));
    const auto counter_of = [](const std::string& console) {
        return console.substr(console.find(" Frame:"));
    };
    std::vector<std::string> args = LONG_ARGS;
    args[1] = "ref.wav";
    for (const char* threads : {"1", "3", "8"}) {
        SCOPED_TRACE(threads);
        fs::remove(run.dir.path / "results.txt");
        const tool_result r = run_tool(run.dir.path, with(args, {"--threads", threads}));
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_EQ(counter_of(r.console), counter_of(raw.console));
        EXPECT_EQ(after_first_line(read_file(run.dir.path / "results.txt")), figures);
    }
}

// The flag file ends at every position of a block of pairs in flight (the threads start at
// pair 500; 640 is also the end of a block of reading).
TEST(ThreadsTool, AFlagFileEndingAnywhereInABlockStopsTheRunAsWithOneThread) {
    long_run run;
    const std::string earlier = "an earlier run's entry\n";
    for (int flags = 640; flags <= 640 + 64; ++flags) {
        run.write_flags(flags);
        const std::string expected =
            BANNER + echo_of_long_args() + frame_counter(flags + 1) +
            "Warning: execution terminated caused by missing data in the VAD file:\n"
            "         the VAD file must have the same length as the # of Frames!\n";
        for (const char* threads : {"1", "2", "8"}) {
            SCOPED_TRACE(std::to_string(flags) + " flags, " + threads + " threads");
            write_file(run.dir.path / "results.txt", earlier);
            const tool_result r =
                run_tool(run.dir.path, with(LONG_ARGS, {"--threads", threads, "-c", "rows.csv"}));
            EXPECT_EQ(r.status, 1);
            EXPECT_EQ(r.console, expected);
            EXPECT_EQ(read_file(run.dir.path / "results.txt"), earlier);
            EXPECT_EQ(read_file(run.dir.path / "rows.csv"), "");
        }
    }
}

TEST(ThreadsTool, ABadThreadCountIsRefusedWithTheUsageText) {
    long_run run;
    const std::string refused = "Incorrect number of threads specified.\n\n";
    for (const char* bad :
         {"0", "65", "-1", "+2", " 2", "2 ", "two", "4x", "", "1e1", "99999999999999999999"}) {
        SCOPED_TRACE(std::string("'") + bad + "'");
        fs::remove(run.dir.path / "results.txt");
        tool_result r = run_tool(run.dir.path, with({"--threads", bad}, LONG_ARGS));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.console, BANNER + refused + USAGE);
        if (bad[0] != '\0') { // an empty LORVENK_THREADS is as good as none
            const scoped_env threads("LORVENK_THREADS", bad);
            r = run_tool(run.dir.path, LONG_ARGS);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.console, BANNER + echo_of_long_args() + refused + USAGE);
        }
        EXPECT_EQ(read_file(run.dir.path / "results.txt"), ""); // opened, nothing appended
    }
    // The option's value is missing, or its letter-like form is used: a malformed command line.
    for (const std::vector<std::string>& malformed :
         std::vector<std::vector<std::string>>{{"--threads"}, {"-n", "3"}, {"--thread", "3"}}) {
        const tool_result r = run_tool(run.dir.path, with(LONG_ARGS, malformed));
        EXPECT_EQ(r.status, 2) << malformed[0];
        const std::string named = malformed[0] == "--thread"
                                      ? "Unknown option --thread; did you mean --threads?\n\n"
                                      : "";
        EXPECT_EQ(r.console, BANNER + echo_of_long_args() + named + USAGE) << malformed[0];
    }
    const tool_result empty_after_equals = run_tool(run.dir.path, with(LONG_ARGS, {"--threads="}));
    EXPECT_EQ(empty_after_equals.status, 2);
    EXPECT_EQ(empty_after_equals.console, BANNER + echo_of_long_args() + refused + USAGE);
    for (const char* good : {"1", "64", "08"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(run_tool(run.dir.path, with(LONG_ARGS, {"-q", "--threads", good})).status, 0);
        EXPECT_EQ(run_tool(run.dir.path, with(LONG_ARGS, {"-q", std::string("--threads=") + good}))
                      .status,
                  0);
        const scoped_env threads("LORVENK_THREADS", good);
        EXPECT_EQ(run_tool(run.dir.path, with(LONG_ARGS, {"-q"})).status, 0);
    }
    const scoped_env empty("LORVENK_THREADS", "");
    EXPECT_EQ(run_tool(run.dir.path, with(LONG_ARGS, {"-q"})).status, 0);
    // The option between two band lists: the last list is still the one judged and echoed.
    const tool_result bands =
        run_tool(run.dir.path, with(LONG_ARGS, {"-b", "100,110", "--threads", "2", "-b", "3000"}));
    EXPECT_EQ(bands.status, 0);
    EXPECT_EQ(bands.console.find("100,110"), std::string::npos);
    EXPECT_NE(bands.console.find("Frequency bands: 3000 Hz\n"), std::string::npos);
}

struct fed_run {
    loop_status status;
    std::string counter;
    std::int32_t frames_read;
    bool operator==(const fed_run&) const = default;
};

// The tool's loop in-process, on streams of which one fails after `good` bytes; the
// measurement's threads start at pair 3 and take blocks of 7.
fed_run feed_failing(int failing, std::size_t good, int threads) {
    constexpr std::size_t PLENTY = 1 << 24;
    failing_source data[3] = {{PLENTY, 0, 0x35}, {PLENTY, 0, 0x35}, {PLENTY, 0, 0x35}};
    data[failing].good = good;
    static signal_reader signals[2];
    static sample_reader flags;
    std::FILE* files[3];
    for (int s = 0; s < 3; ++s) {
        files[s] = open_failing(data[s]);
    }
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(open_signal_reader(signals[s], files[s], 8000.0f, 0).status, audio_status::ok);
    }
    open_sample_reader(flags, files[2]);
    char* counter = nullptr;
    std::size_t counter_len = 0;
    std::FILE* progress = open_memstream(&counter, &counter_len);
    lorvenk_measurement* m = nullptr;
    EXPECT_EQ(lorvenk_create(8000.0f, nullptr, 0, 1, &m, nullptr), LORVENK_OK);
    EXPECT_EQ(lorvenk_set_threads(m, threads), LORVENK_OK);
    m->tuning = pipeline_tuning{7, 3};
    fed_run out{};
    out.status = feed_readers(m, &signals[0], &signals[1], &flags, progress);
    std::int32_t analysed = 0;
    EXPECT_EQ(lorvenk_get_frames(m, &out.frames_read, &analysed), LORVENK_OK);
    lorvenk_destroy(m);
    std::fclose(progress);
    out.counter.assign(counter, counter_len);
    std::free(counter);
    for (signal_reader& signal : signals) {
        close_signal_reader(signal);
    }
    for (std::FILE* f : files) {
        std::fclose(f);
    }
    return out;
}

TEST(ThreadsTool, AStreamFailingAnywhereInABlockEndsTheLoopAsWithOneThread) {
    const loop_status errors[] = {loop_status::reference_read_error,
                                  loop_status::processed_read_error, loop_status::flag_read_error};
    for (int failing = 0; failing < 3; ++failing) {
        // Past the reader's first block (a flag block holds 32768 pairs), through two
        // blocks of pairs and one of reading, a frame (or a flag) at a time and also
        // part-way into one.
        const std::size_t unit = failing == 2 ? 2 : 320;
        const std::size_t first = failing == 2 ? (1 << 16) : (1 << 16) + 200 * 320;
        const std::size_t positions = failing == 2 ? 7 + 1 : 2 * 7 + 2;
        for (std::size_t k = 0; k < positions; ++k) {
            for (std::size_t part : {std::size_t{0}, unit / 2 + 1}) {
                const std::size_t good = first + k * unit + part;
                SCOPED_TRACE("stream " + std::to_string(failing) + " fails after " +
                             std::to_string(good) + " bytes");
                const fed_run one = feed_failing(failing, good, 1);
                EXPECT_EQ(one.status, errors[failing]);
                ASSERT_GT(one.frames_read, 3);
                EXPECT_EQ(one.counter, frame_counter(one.frames_read + (failing == 2 ? 1 : 0)));
                for (int threads : {2, 3, 8}) {
                    SCOPED_TRACE(std::to_string(threads) + " threads");
                    EXPECT_EQ(feed_failing(failing, good, threads), one);
                }
            }
        }
    }
}

// Peak memory of an input of 11 s (on threads from the 10th second) and of one of 20 minutes
// differ by far less than the longer input's size (19 MB for each signal). Sparse silent
// files: the memory does not depend on what the frames hold, and neither this process nor
// the disk holds the samples.
TEST(ThreadsTool, MemoryStaysFlatHoweverLongTheInput) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer's own records grow with the run";
#endif
    long peak_kb[2] = {0, 0};
    const std::uintmax_t seconds[2] = {11, 1200};
    for (int i = 0; i < 2; ++i) {
        scratch_dir dir;
        for (const char* name : {"ref.raw", "proc.raw"}) {
            write_file(dir.path / name, "");
            fs::resize_file(dir.path / name, seconds[i] * 8000 * 2);
        }
        const tool_result r =
            run_tool(dir.path, {"-i", "ref.raw", "-o", "proc.raw", "-t", "results.txt", "-r",
                                "8000", "-q", "--threads", "8"});
        EXPECT_EQ(r.status, 0);
        peak_kb[i] = r.peak_kb;
    }
    EXPECT_GT(peak_kb[0], 0);
    EXPECT_LT(peak_kb[1] - peak_kb[0], 1024) << peak_kb[0] << " KB then " << peak_kb[1] << " KB";
}

} // namespace
