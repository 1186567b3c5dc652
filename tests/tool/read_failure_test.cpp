// A stream that fails part-way is a read error, never the end of the signal: whichever of the
// three streams fails, and however many frames were read before it.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/types.h>

#include <memory>

#include "failing_stream.h"
#include "frame_loop_support.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;

namespace {

struct failure_case {
    const char* name;
    int failing_stream; // 0 reference, 1 processed, 2 flags
    std::size_t good_bytes;
    loop_status status;
    bool part_way; // some frames are read before the failure shows
};

TEST(ReadFailure, IsReportedForTheStreamThatFailed) {
    constexpr std::size_t LONG = 1 << 20; // more than any reader's block
    const failure_case cases[] = {
        {"reference at once", 0, 0, loop_status::reference_read_error, false},
        {"reference after many frames", 0, 300000, loop_status::reference_read_error, true},
        {"processed at once", 1, 0, loop_status::processed_read_error, false},
        {"processed after many frames", 1, 300001, loop_status::processed_read_error, true},
        // Within the reader's first block the failure shows before any frame is read.
        {"flags early", 2, 1000, loop_status::flag_read_error, false},
    };
    for (const failure_case& c : cases) {
        SCOPED_TRACE(c.name);
        failing_source sources_data[3] = {{LONG, 0, 0x21}, {LONG, 0, 0x21}, {LONG, 0, 0x21}};
        sources_data[c.failing_stream].good = c.good_bytes;
        auto signals = std::make_unique<signal_reader[]>(2);
        auto flags = std::make_unique<sample_reader>();
        std::FILE* files[3];
        for (int s = 0; s < 3; ++s) {
            files[s] = open_failing(sources_data[s]);
            ASSERT_NE(files[s], nullptr);
        }
        for (int s = 0; s < 2; ++s) {
            ASSERT_EQ(open_signal_reader(signals[s], files[s], 8000.0f, 0).status,
                      audio_status::ok);
        }
        open_sample_reader(*flags, files[2]);
        lorvenk_measurement* m = nullptr;
        ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 1, &m, nullptr), LORVENK_OK);
        EXPECT_EQ(feed_readers(m, &signals[0], &signals[1], flags.get()), c.status);
        std::int32_t frames_read = 0;
        std::int32_t frames_analysed = 0;
        ASSERT_EQ(lorvenk_get_frames(m, &frames_read, &frames_analysed), LORVENK_OK);
        lorvenk_destroy(m);
        constexpr std::size_t FRAME_BYTES = 2 * 160;
        EXPECT_LE(frames_read * FRAME_BYTES, c.good_bytes);
        EXPECT_EQ(frames_read > 0, c.part_way);
        for (std::FILE* f : files) {
            std::fclose(f);
        }
    }
}

} // namespace
