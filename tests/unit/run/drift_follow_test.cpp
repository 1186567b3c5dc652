// The processed signal read along a drifting delay: reference sample m of the run (from the
// first frame's) is paired with the processed signal at m + drift * (reference_start + m),
// between its samples, by band-limited interpolation. For a signal that is a sum of tones
// well inside the band, that is the tones' own value there, known in closed form. A frame is
// whole while its last sample's place lies within the signal, and the last, partial frame
// gives the samples whose place does; an array and a raw file give the same frames, however
// many are asked for at a time, and a file whose start (or all of it) was read ahead for the
// estimate too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "run/drift_follow.h"
#include "run/drift_resampler.h"
#include "run/frame_loop.h"
#include "run/run_input.h"
#include "tool_run.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;

namespace {

constexpr double PI = 3.14159265358979323846;

// Three tones up to 0.8 of the half rate, at `t` samples.
double tones(double t) {
    return 9000.0 * std::sin(2.0 * PI * 0.013 * t) + 7000.0 * std::sin(2.0 * PI * 0.171 * t + 1.0) +
           5000.0 * std::sin(2.0 * PI * 0.4 * t + 2.0);
}

struct follow_case {
    double ppm;
    long reference_start;
};

double place_of(const follow_case& c, long m) {
    return static_cast<double>(m) + c.ppm * 1e-6 * static_cast<double>(c.reference_start + m);
}

} // namespace

TEST(DriftFollow, FramesHoldTheSignalAtTheDriftedPlacesFromArraysAndFiles) {
    const long count = 48000;
    std::vector<short> signal(static_cast<std::size_t>(count));
    for (long i = 0; i < count; ++i) {
        signal[static_cast<std::size_t>(i)] = static_cast<short>(std::lround(tones(i)));
    }
    scratch_dir dir;
    const std::string path = (dir.path / "proc.raw").string();
    write_pcm(path, signal);
    const std::size_t len = 160;
    for (const follow_case c :
         {follow_case{1000.0, 0}, follow_case{-1000.0, 0}, follow_case{-5000.0, 2500},
          follow_case{50.0, 0}, follow_case{7000.0, 12345}}) {
        // Whole frames while the last sample's place lies within the signal.
        std::size_t whole_expected = 0;
        while (place_of(c, static_cast<long>((whole_expected + 1) * len) - 1) <
               static_cast<double>(count)) {
            ++whole_expected;
        }
        std::size_t tail_expected = 0;
        while (place_of(c, static_cast<long>(whole_expected * len + tail_expected)) <
               static_cast<double>(count)) {
            ++tail_expected;
        }
        std::vector<float> first_read;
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
                std::vector<float> floats(per_read * len);
                std::vector<float> all;
                std::size_t frames = 0;
                std::size_t tail = 0;
                for (;;) {
                    read_status status = read_status::ok;
                    const std::size_t got = read_followed_frames(follow, in, floats.data(), len,
                                                                 per_read, status, &tail);
                    frames += got;
                    all.insert(all.end(), floats.begin(),
                               floats.begin() + static_cast<long>(got * len));
                    if (got < per_read) {
                        ASSERT_EQ(status, read_status::end);
                        all.insert(all.end(), floats.begin() + static_cast<long>(got * len),
                                   floats.begin() + static_cast<long>(got * len + tail));
                        break;
                    }
                }
                EXPECT_EQ(frames, whole_expected);
                EXPECT_EQ(tail, tail_expected);
                // The tones at each place, but where the interpolation reaches past either
                // end of the signal. Their 16-bit rounding, interpolated, stays within two
                // steps, and within half a step on the whole.
                double squares = 0.0;
                double checked = 0.0;
                for (std::size_t m = 0; m < all.size(); ++m) {
                    const double at = place_of(c, static_cast<long>(m));
                    if (at < RESAMPLER_HALF_TAPS ||
                        at > static_cast<double>(count - RESAMPLER_HALF_TAPS)) {
                        continue;
                    }
                    const double error = static_cast<double>(all[m]) - tones(at);
                    ASSERT_LE(std::fabs(error), 2.0) << "sample " << m << " at " << at;
                    squares += error * error;
                    checked += 1.0;
                }
                ASSERT_GT(checked, 0.5 * static_cast<double>(count));
                EXPECT_LE(std::sqrt(squares / checked), 0.5);
                if (first_read.empty()) {
                    first_read = all;
                } else {
                    EXPECT_EQ(all, first_read); // bit for bit, however it is read
                }
            }
        }
    }
}
