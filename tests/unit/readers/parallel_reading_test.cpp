// Files read by place on the measurement's threads: raw and WAV signals (16-bit, 24-bit on
// a second channel, float), with flags and a delay, give on 2, 3 and 8 threads the bytes of
// every output that one thread's stream reader gives; a file cut short, one whose header gives
// more than it holds, a sample that is not finite and a read error, all past the pairs where
// the threads start, end the run with that reader's message and status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "readers/placed_signal.h"
#include "readers/signal_reader.h"
#include "tool_run.h"

using namespace lorvenk::readers;

namespace fs = std::filesystem;

namespace {

// 8000 Hz, well past the 500 pairs after which the threads start: 1523 whole frames and part
// of one, with silent stretches; flags gate a fifth of the pairs off.
constexpr int FRAMES = 1523;
constexpr std::size_t SAMPLES = FRAMES * 160 + 77;

struct signal_files {
    scratch_dir dir;
    std::vector<short> ref = noise(SAMPLES, 12000, 5);
    std::vector<short> proc = noise(SAMPLES, 12000, 6);
    signal_files() {
        for (std::size_t i = 0; i < SAMPLES; ++i) {
            if (i / 160 % 11 == 4) {
                ref[i] = proc[i] = 0;
            } else if (i / 160 % 3 == 1) {
                proc[i] = static_cast<short>(ref[i] / 3);
            }
        }
        write_pcm(dir.path / "ref.raw", ref);
        write_pcm(dir.path / "proc.raw", proc);
        std::vector<short> flags(FRAMES + 9);
        for (std::size_t f = 0; f < flags.size(); ++f) {
            flags[f] = static_cast<short>(f % 5 == 2 ? 0 : 1);
        }
        write_pcm(dir.path / "flags.vad", flags);
        write_wav("ref16.wav", SF_FORMAT_PCM_16, 1, ref);
        write_wav("ref24.wav", SF_FORMAT_PCM_24, 2, ref);
        write_wav("proc.wav", SF_FORMAT_FLOAT, 1, proc);
    }
    // The samples on the last of `channels` channels, the others holding noise.
    void write_wav(const char* name, int format, int channels, const std::vector<short>& s) const {
        SF_INFO info{};
        info.samplerate = 8000;
        info.channels = channels;
        info.format = SF_FORMAT_WAV | format;
        SNDFILE* f = sf_open((dir.path / name).c_str(), SFM_WRITE, &info);
        ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
        const std::vector<short> other = noise(s.size(), 30000, 9);
        std::vector<int> frames(s.size() * static_cast<std::size_t>(channels));
        for (std::size_t i = 0; i < s.size(); ++i) {
            for (int c = 0; c < channels; ++c) {
                // 24-bit samples below the 16 bits show whether they are read.
                const int low =
                    format == SF_FORMAT_PCM_24 ? (static_cast<int>(i) * 37 % 256) << 8 : 0;
                frames[i * channels + c] = (c == channels - 1 ? s[i] : other[i]) * 65536 + low;
            }
        }
        ASSERT_EQ(sf_writef_int(f, frames.data(), static_cast<sf_count_t>(s.size())),
                  static_cast<sf_count_t>(s.size()));
        sf_close(f);
    }
};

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

// A descriptor that fails part-way (here a folder put in the file's place): the frames before
// come, and the read is an error, not the end.
TEST(ParallelReading, AReadErrorPartWayIsAnErrorNotTheEnd) {
    signal_files files;
    std::FILE* file = std::fopen((files.dir.path / "ref.raw").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    static signal_reader reader;
    ASSERT_EQ(open_signal_reader(reader, file, 8000.0f, 0).status, audio_status::ok);
    ASSERT_EQ(prime_signal_reader(reader), read_status::ok);
    placed_signal placed{};
    ASSERT_TRUE(place_signal(reader, placed));
    std::vector<std::int16_t> items(40 * 160);
    placed_fault fault{};
    EXPECT_EQ(read_placed_frames(placed, 600, 40, 160, items.data(), fault), 40u);
    EXPECT_EQ(fault.status, read_status::ok);
    EXPECT_EQ(std::vector<std::int16_t>(items.begin(), items.begin() + 3),
              std::vector<std::int16_t>(files.ref.begin() + 600 * 160,
                                        files.ref.begin() + 600 * 160 + 3));
    EXPECT_EQ(read_placed_frames(placed, FRAMES - 1, 40, 160, items.data(), fault), 1u);
    EXPECT_EQ(fault.status, read_status::end);
    const int folder = open(files.dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    ASSERT_EQ(dup2(folder, fileno(file)), fileno(file));
    close(folder);
    EXPECT_EQ(read_placed_frames(placed, 700, 40, 160, items.data(), fault), 0u);
    EXPECT_EQ(fault.status, read_status::error);
    std::fclose(file);
}

// A WAV file cut short after it was opened, while it is read: the reader by place tells it
// as the stream reader does, with the same reason, at every place it meets the cut.
TEST(ParallelReading, AWavFileCutWhileReadIsDamagedAsTheStreamReaderSays) {
    signal_files files;
    const fs::path path = files.dir.path / "ref16.wav";
    const std::size_t head = fs::file_size(path) - 2 * SAMPLES;
    std::FILE* streamed = std::fopen(path.c_str(), "rb");
    std::FILE* by_place = std::fopen(path.c_str(), "rb");
    ASSERT_NE(streamed, nullptr);
    ASSERT_NE(by_place, nullptr);
    static signal_reader stream_reader;
    static signal_reader place_reader;
    ASSERT_EQ(open_signal_reader(stream_reader, streamed, 8000.0f, 0).status, audio_status::ok);
    ASSERT_EQ(open_signal_reader(place_reader, by_place, 8000.0f, 0).status, audio_status::ok);
    ASSERT_EQ(prime_signal_reader(stream_reader), read_status::ok);
    ASSERT_EQ(prime_signal_reader(place_reader), read_status::ok);
    placed_signal placed{};
    ASSERT_TRUE(place_signal(place_reader, placed));
    fs::resize_file(path, head + 2 * (903 * 160 + 41)); // in frame 903

    std::vector<float> samples(160);
    read_status status = read_status::ok;
    while ((status = read_signal(stream_reader, samples.data(), 160)) == read_status::ok) {
    }
    EXPECT_EQ(status, read_status::error);
    const std::string reason = stream_reader.audio.reason;
    EXPECT_EQ(reason, "ends after 903 of 1523 frames");
    std::vector<std::int16_t> items(40 * 160);
    for (const std::int64_t first : {880, 903, 1000}) {
        SCOPED_TRACE(first);
        placed_fault fault{};
        const std::size_t got = read_placed_frames(placed, first, 40, 160, items.data(), fault);
        EXPECT_EQ(got, first < 903 ? static_cast<std::size_t>(903 - first) : 0u);
        EXPECT_EQ(fault.status, read_status::error);
        EXPECT_EQ(fault.fault, audio_fault::damaged);
        if (first <= 903) {
            EXPECT_EQ(std::string(fault.reason), reason);
        }
    }
    std::fclose(streamed);
    std::fclose(by_place);
}

// The samples read ahead for the estimate go to the threads as 16-bit items only where every
// one of them is the item it came from; anything else keeps the float path.
TEST(ParallelReading, SamplesReadAheadAreItemsOnlyWhereEachIsAWhole16BitValue) {
    const struct {
        const char* name;
        std::vector<float> replay;
        bool as_items;
    } cases[] = {
        {"none", {}, true},
        {"whole values at both ends of the range", {0.0f, -32768.0f, 32767.0f, -1.0f, 5.0f}, true},
        {"a fraction", {3.0f, 0.5f}, false},
        {"past the range", {32768.0f}, false},
        {"below the range", {-32769.0f}, false},
        {"minus zero", {1.0f, -0.0f}, false},
        {"not a number", {std::numeric_limits<float>::quiet_NaN()}, false},
        {"infinity", {-std::numeric_limits<float>::infinity()}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        placed_signal placed{};
        placed.coding = sample_coding::int16;
        placed.replay = c.replay.data();
        placed.replay_left = c.replay.size();
        EXPECT_EQ(placed_as_items(placed), c.as_items);
        placed.coding = sample_coding::float32;
        EXPECT_FALSE(placed_as_items(placed));
    }
}

} // namespace
