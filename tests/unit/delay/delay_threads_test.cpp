// The delay estimate spread over threads: on every kind of pair the estimate meets (a delay
// that holds, drifts slowly or fast, runs ahead, jumps; a voice high-passed out of the
// decimated band; a tone that repeats), the outcome, the lag, the confidence, the drift and
// its samples are the same bits at 1, 2 and 8 threads, for 16-bit and float samples alike.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "delay/delay_estimate.h"
#include "drifted_speech.h"
#include "speech_like.h"

using namespace lorvenk::delay;

namespace {

struct threads_case {
    const char* name;
    int fs;
    std::vector<short> ref;
    std::vector<short> proc;
};

// Equal to the last bit, NaN or not.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same(const delay_estimate& got, const delay_estimate& one) {
    EXPECT_EQ(got.outcome, one.outcome);
    EXPECT_EQ(got.lag, one.lag);
    EXPECT_TRUE(same_bits(got.confidence, one.confidence))
        << got.confidence << " against " << one.confidence;
    EXPECT_TRUE(same_bits(got.drift_ppm, one.drift_ppm))
        << got.drift_ppm << " against " << one.drift_ppm;
    EXPECT_EQ(got.drift_samples, one.drift_samples);
}

std::vector<short> high_passed(const std::vector<short>& x) {
    std::vector<short> out(x.size(), 0);
    for (std::size_t n = 2; n < x.size(); ++n) { // a second difference: the low band gone
        out[n] = static_cast<short>((x[n] - 2 * x[n - 1] + x[n - 2]) / 4);
    }
    return out;
}

std::vector<short> tone(std::size_t count, int fs, double hz) {
    std::vector<short> out(count);
    for (std::size_t n = 0; n < count; ++n) {
        out[n] = static_cast<short>(std::lround(8000.0 * std::sin(2.0 * M_PI * hz * n / fs)));
    }
    return out;
}

} // namespace

TEST(DelayThreads, EveryThreadCountGivesTheSameEstimate) {
    const std::vector<short> at16 = spoken_minute("en", 16000);
    const std::vector<short> at48 = spoken_minute("en", 48000);
    if (at16.empty() || at48.empty()) {
        GTEST_SKIP() << "espeak-ng or sox is missing";
    }
    std::vector<threads_case> cases = {
        {"held at 48 kHz", 48000, at48, drifted(at48, 500.0, 0.0)},
        {"slow drift at 48 kHz", 48000, at48, drifted(at48, 500.0, -100.0)},
        {"fast drift at 16 kHz", 16000, at16, drifted(at16, 500.0, 1000.0)},
        {"ahead, falling behind", 16000, at16, sped_by_sox(at16, 16000, 500, -1000.0)},
        {"jumping", 16000, at16, jumping(at16, at16.size() / 2, 160, 480)},
        {"high-passed", 48000, high_passed(at48), high_passed(drifted(at48, 300.0, 0.0))},
        {"repeating tone", 16000, tone(at16.size(), 16000, 250.0), tone(at16.size(), 16000, 250.0)},
    };
    for (const threads_case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.proc.empty()) {
            continue; // sox could not make it
        }
        const delay_estimate one = estimate_delay(c.ref.data(), c.ref.size(), c.proc.data(),
                                                  c.proc.size(), c.fs, DELAY_DEFAULT_RANGE_MS, 1);
        const std::vector<float> ref_floats(c.ref.begin(), c.ref.end());
        const std::vector<float> proc_floats(c.proc.begin(), c.proc.end());
        for (int threads : {1, 2, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            expect_same(estimate_delay(c.ref.data(), c.ref.size(), c.proc.data(), c.proc.size(),
                                       c.fs, DELAY_DEFAULT_RANGE_MS, threads),
                        one);
            expect_same(estimate_delay(ref_floats.data(), ref_floats.size(), proc_floats.data(),
                                       proc_floats.size(), c.fs, DELAY_DEFAULT_RANGE_MS, threads),
                        one);
        }
    }
}
