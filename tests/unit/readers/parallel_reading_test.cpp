// Files read by place on the measurement's threads, in process: a read error part-way is an
// error, a WAV file cut while it is read is damaged as the stream reader says, and samples
// read ahead go to the threads as 16-bit items only where each is a whole 16-bit value. The
// same files through the built tool are in tests/tool/parallel_reading_tool_test.cpp.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "parallel_reading_files.h"
#include "readers/placed_signal.h"
#include "readers/signal_reader.h"

using namespace lorvenk::readers;
using namespace parallel_reading;

namespace fs = std::filesystem;

namespace {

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
