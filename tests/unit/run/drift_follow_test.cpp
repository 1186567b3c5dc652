// The processed signal read along a drifting delay: every frame starts where the delay at its
// reference frame's first sample puts it (to the nearest sample, never before the previous
// frame), holds the samples that follow there, and the last, partial frame gives what is
// left; an array and a raw file give the same frames, however many are asked for at a time,
// and a file whose start (or all of it) was read ahead for the estimate too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run/drift_follow.h"
#include "run/frame_loop.h"
#include "run/run_input.h"
#include "tool_run.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;

namespace {

// A sample that tells its own place.
short sample_at(long i) {
    return static_cast<short>(i % 30000 - 15000);
}

struct follow_case {
    double ppm;
    long reference_start;
};

// The frames an independent walk reads: frame n from max(previous start, n * len +
// round(drift * (reference_start + n * len))), as far as the signal reaches.
std::vector<std::vector<short>> expected_frames(long count, std::size_t len, const follow_case& c,
                                                std::size_t& tail) {
    std::vector<std::vector<short>> frames;
    long previous = 0;
    for (long n = 0;; ++n) {
        const long frame_at = n * static_cast<long>(len);
        const long at = std::max(
            previous, frame_at + std::lround(c.ppm * 1e-6 *
                                             static_cast<double>(c.reference_start + frame_at)));
        std::vector<short> frame;
        for (long i = at; i < at + static_cast<long>(len) && i < count; ++i) {
            frame.push_back(sample_at(i));
        }
        if (frame.size() < len) {
            tail = frame.size();
            return frames;
        }
        frames.push_back(frame);
        previous = at;
    }
}

} // namespace

TEST(DriftFollow, FramesStartWhereTheDelayPutsThemFromArraysAndFiles) {
    const long count = 48000;
    std::vector<short> signal(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        signal[static_cast<std::size_t>(i)] = sample_at(i);
    }
    scratch_dir dir;
    const std::string path = (dir.path / "proc.raw").string();
    write_pcm(path, signal);
    const std::size_t len = 160;
    for (const follow_case c :
         {follow_case{1000.0, 0}, follow_case{-1000.0, 0}, follow_case{-5000.0, 2500},
          follow_case{50.0, 0}, follow_case{7000.0, 12345}}) {
        std::size_t tail_expected = 0;
        const auto expected = expected_frames(count, len, c, tail_expected);
        // 0: an array; else a file with none, a part or more than all of it read ahead.
        for (const std::size_t ahead :
             {std::size_t{0}, std::size_t{1}, std::size_t{10001}, std::size_t{60000}}) {
            const bool from_file = ahead > 0;
            for (const std::size_t per_read : {std::size_t{1}, std::size_t{7}, BLOCK_FRAMES}) {
                SCOPED_TRACE(std::to_string(c.ppm) + " ppm from " +
                             std::to_string(c.reference_start) +
                             (from_file ? ", file, read ahead " + std::to_string(ahead - 1)
                                        : std::string(", array")) +
                             ", " + std::to_string(per_read) + " at a time");
                input_reader in{};
                const run_input input =
                    from_file
                        ? run_input{path.c_str(), nullptr, nullptr, 0, sample_type::int16}
                        : run_input{"", nullptr, signal.data(), signal.size(), sample_type::int16};
                ASSERT_TRUE(open_input(in, input));
                ASSERT_EQ(open_signal_input(in, 8000.0f, 0).status, audio_status::ok);
                ASSERT_EQ(prime_signal_input(in), read_status::ok);
                std::vector<float> read_ahead;
                if (ahead > 1) {
                    ASSERT_EQ(look_ahead(in, ahead - 1, read_ahead), read_status::ok);
                }
                drift_follow follow{};
                start_drift_follow(follow, c.ppm * 1e-6, c.reference_start, len);
                std::vector<std::int16_t> items(per_read * len);
                std::vector<float> floats(per_read * len);
                std::size_t frame = 0;
                std::size_t tail = 0;
                for (;;) {
                    read_status status = read_status::ok;
                    const std::size_t got =
                        read_followed_frames(follow, in, items.data(), floats.data(), false, len,
                                             per_read, status, &tail);
                    for (std::size_t k = 0; k < got; ++k, ++frame) {
                        ASSERT_LT(frame, expected.size());
                        const std::vector<short> read(items.begin() + static_cast<long>(k * len),
                                                      items.begin() +
                                                          static_cast<long>((k + 1) * len));
                        ASSERT_EQ(read, expected[frame]) << "frame " << frame;
                        for (std::size_t j = 0; j < len; ++j) {
                            ASSERT_EQ(floats[k * len + j], static_cast<float>(read[j]));
                        }
                    }
                    if (got < per_read) {
                        ASSERT_EQ(status, read_status::end);
                        break;
                    }
                }
                EXPECT_EQ(frame, expected.size());
                EXPECT_EQ(tail, tail_expected);
            }
        }
    }
}
