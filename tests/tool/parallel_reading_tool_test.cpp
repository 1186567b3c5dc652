// Files read by place on the measurement's threads, through the built tool: raw and WAV
// signals (16-bit, 24-bit on a second channel, float), with flags and a delay, give on 2, 3
// and 8 threads the bytes of every output that one thread's stream reader gives; a file cut
// short, one whose header gives more than it holds, a sample that is not finite and a flag
// file that runs out, all past the pairs where the threads start, end the run with that
// reader's message and status.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "parallel_reading_files.h"
#include "tool_run.h"

using namespace parallel_reading;

namespace fs = std::filesystem;

namespace {

struct written {
    int status;
    std::string console, results, trace, rows, record;
    bool operator==(const written&) const = default;
};

written run_on(const signal_files& files, const std::vector<std::string>& args,
               const std::string& threads) {
    for (const char* file : {"r.txt", "t.txt", "r.csv", "r.jsonl"}) {
        fs::remove(files.dir.path / file);
    }
    const tool_result r =
        run_tool(files.dir.path, with(with(args, {"-t", "r.txt", "-r", "8000", "-p", "t.txt", "-c",
                                                  "r.csv", "-j", "r.jsonl", "--threads"}),
                                      {threads}));
    return {r.status,
            r.console,
            after_first_line(read_file(files.dir.path / "r.txt")),
            read_file(files.dir.path / "t.txt"),
            read_file(files.dir.path / "r.csv"),
            read_file(files.dir.path / "r.jsonl")};
}

TEST(ParallelReading, FilesReadByPlaceGiveTheBytesOfTheStreamReader) {
    signal_files files;
    const std::vector<std::vector<std::string>> cases = {
        {"-i", "ref.raw", "-o", "proc.raw"},
        {"-i", "ref.raw", "-o", "proc.raw", "-v", "flags.vad"},
        {"-i", "ref.raw", "-o", "proc.raw", "-v", "flags.vad", "-d", "37"},
        {"-i", "ref.raw", "-o", "proc.raw", "-d", "-200"},
        {"-i", "ref.raw", "-o", "proc.raw", "-v", "flags.vad", "-d", "auto"},
        {"-i", "ref.raw", "-o", "proc.raw", "-d", "auto"},
        {"-i", "ref.raw", "-o", "proc.raw", "-d", "auto", "-w"},
        {"-i", "ref16.wav", "-o", "proc.raw", "-d", "auto"},
        {"-i", "ref16.wav", "-o", "proc.raw", "-v", "flags.vad"},
        {"-i", "ref24.wav", "-o", "proc.wav", "-k", "2", "-d", "auto"},
        {"-i", "ref16.wav", "-o", "proc.wav", "-v", "flags.vad", "-d", "-55"},
    };
    for (const auto& args : cases) {
        std::string name;
        for (const std::string& a : args) {
            name += a + " ";
        }
        SCOPED_TRACE(name);
        const written one = run_on(files, args, "1");
        ASSERT_EQ(one.status, 0) << one.console;
        ASSERT_NE(one.trace, "");
        for (const char* threads : {"2", "3", "8"}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(run_on(files, args, threads), one);
        }
    }
}

// Each file fails past the pairs where the threads start; one thread's reader says how.
TEST(ParallelReading, AFileThatFailsPartWayEndsTheRunAsTheStreamReaderDoes) {
    signal_files files;
    const std::string wav16 = read_file(files.dir.path / "ref16.wav");
    const std::string wavf = read_file(files.dir.path / "proc.wav");
    const std::size_t head16 = wav16.size() - 2 * SAMPLES;
    const std::size_t headf = wavf.size() - 4 * SAMPLES;
    // Cut in the middle of frame 903, and at a frame boundary.
    write_file(files.dir.path / "cut.wav", wav16.substr(0, head16 + 2 * (903 * 160 + 41)));
    write_file(files.dir.path / "cut_even.wav", wav16.substr(0, head16 + 2 * 1200 * 160));
    std::string nan = wavf;
    const float not_a_number = std::numeric_limits<float>::quiet_NaN();
    std::memcpy(&nan[headf + 4 * (777 * 160 + 13)], &not_a_number, 4);
    write_file(files.dir.path / "nan.wav", nan);
    std::string huge = wavf;
    const float beyond = 3e38f;
    std::memcpy(&huge[headf + 4 * (1000 * 160)], &beyond, 4);
    write_file(files.dir.path / "huge.wav", huge);
    write_file(files.dir.path / "short.vad",
               read_file(files.dir.path / "flags.vad").substr(0, 2 * 613));
    struct failing {
        std::vector<std::string> args;
        std::string message;
    };
    const failing cases[] = {
        {{"-i", "cut.wav", "-o", "proc.raw"},
         "Damaged audio file cut.wav: ends after 903 of 1523 frames !!\n"},
        {{"-i", "ref.raw", "-o", "cut_even.wav", "-d", "12"},
         "Damaged audio file cut_even.wav: ends after 1200 of 1523 frames !!\n"},
        {{"-i", "ref.raw", "-o", "nan.wav"},
         "Non-finite sample in nan.wav: sample 124333 is NaN !!\n"},
        {{"-i", "huge.wav", "-o", "proc.wav", "-v", "flags.vad", "-d", "-3"},
         "Non-finite sample in huge.wav: sample 160000 is 3e+38, beyond a float on the 16-bit "
         "scale !!\n"},
        {{"-i", "ref.raw", "-o", "proc.raw", "-v", "short.vad"},
         "Warning: execution terminated caused by missing data in the VAD file:\n"
         "         the VAD file must have the same length as the # of Frames!\n"},
    };
    for (const failing& c : cases) {
        SCOPED_TRACE(c.message);
        const written one = run_on(files, c.args, "1");
        EXPECT_EQ(one.status, 1);
        ASSERT_GE(one.console.size(), c.message.size());
        EXPECT_EQ(one.console.substr(one.console.size() - c.message.size()), c.message);
        EXPECT_EQ(one.results, "");
        for (const char* threads : {"2", "3", "8"}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(run_on(files, c.args, threads), one);
        }
    }
}

} // namespace
