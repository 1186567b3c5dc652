// The delay estimate on a minute of synthetic speech (espeak-ng) whose delay drifts, as a
// processing on its own clock gives it: built in the test by band-limited resampling, so the
// drift and the start delay are known exactly. The drift is found within 1 ppm or 2 %,
// whichever is larger, at 8, 16 and 48 kHz and both signs; a delay that jumps, or drifts out
// of the search range, is refused with the reason that says so; a delay that holds shows no
// drift and keeps the estimate of the whole signals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "delay/delay_estimate.h"
#include "delay/lag_search.h"
#include "drifted_speech.h"
#include "speech_like.h"

using namespace lorvenk::delay;

namespace {

constexpr double START_LAG = 500.0;

delay_estimate estimate(const std::vector<short>& ref, const std::vector<short>& proc, int fs,
                        int range_ms = DELAY_DEFAULT_RANGE_MS) {
    return estimate_delay(ref.data(), ref.size(), proc.data(), proc.size(), fs, range_ms);
}

struct drift_case {
    int fs;
    double ppm;
    double start = START_LAG; // the delay at the first sample
};

// Every drift of the issue at every rate, but the slow ones only where they move the delay by
// a few samples at least.
const drift_case DRIFT_CASES[] = {
    {16000, 10},   {16000, -10},  {16000, 50},    {16000, -50},   {16000, 100},
    {16000, -100}, {16000, 1000}, {16000, -1000}, {8000, 10},     {8000, -10},
    {8000, 50},    {8000, -100},  {8000, 1000},   {48000, 10},    {48000, -10},
    {48000, -50},  {48000, 100},  {48000, 1000},  {48000, -1000},
};

class DelayDrift : public ::testing::Test {
  protected:
    static const std::vector<short>& minute(int fs) {
        static std::vector<short> at[3];
        std::vector<short>& held = at[fs == 8000 ? 0 : (fs == 16000 ? 1 : 2)];
        if (held.empty()) {
            held = spoken_minute("en", fs);
        }
        return held;
    }
    void SetUp() override {
        if (minute(16000).empty()) {
            GTEST_SKIP() << "espeak-ng or sox is missing";
        }
    }
};

} // namespace

TEST_F(DelayDrift, FoundWithinOnePpmOrTwoPercentAtEveryRateAndSign) {
    for (const drift_case& c : DRIFT_CASES) {
        SCOPED_TRACE(std::to_string(c.fs) + " Hz, " + std::to_string(c.ppm) + " ppm from " +
                     std::to_string(c.start));
        const std::vector<short>& ref = minute(c.fs);
        const std::vector<short> proc = drifted(ref, c.start, c.ppm);
        const delay_estimate e = estimate(ref, proc, c.fs);
        ASSERT_EQ(e.outcome, delay_outcome::found) << delay_refusal_reason(e.outcome);
        EXPECT_LE(std::fabs(e.drift_ppm - c.ppm), std::max(1.0, 0.02 * std::fabs(c.ppm)))
            << "drift " << e.drift_ppm;
        EXPECT_LE(std::labs(e.lag - static_cast<long>(c.start)), 1) << "start " << e.lag;
        EXPECT_GE(e.confidence, DELAY_CONFIDENCE_THRESHOLD);
        // The drift's part of the delay at the end of the minute.
        const double moved = c.ppm * 1e-6 * static_cast<double>(ref.size());
        EXPECT_LE(std::fabs(e.drift_samples - moved), std::max(1.0, 0.02 * std::fabs(moved)))
            << "moved " << e.drift_samples;
    }
}

// A high-pass gives the plain correlation two lobes of near equal height, half a millisecond
// apart, and each stretch picks one or the other: the drift follows the lags of one lobe, not a
// line tilted between the two, and a slow one, which moves the delay by little more than the
// lobes lie apart, is told all the same.
TEST_F(DelayDrift, HighPassedDriftIsFoundWithinTheBound) {
    // The two-pole Butterworth high-pass at 300 Hz, by the bilinear transform.
    auto high_passed = [](const std::vector<short>& x, int fs) {
        const double k = std::tan(3.14159265358979323846 * 300.0 / fs);
        const double q = std::sqrt(0.5);
        const double norm = 1.0 / (1.0 + k / q + k * k);
        const double b0 = norm;
        const double a1 = 2.0 * (k * k - 1.0) * norm;
        const double a2 = (1.0 - k / q + k * k) * norm;
        std::vector<short> y(x.size());
        double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            const double out = b0 * (x[n] - 2.0 * x1 + x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = x[n];
            y2 = y1;
            y1 = out;
            y[n] = static_cast<short>(std::clamp(std::lround(out), -32768L, 32767L));
        }
        return y;
    };
    for (const int fs : {8000, 16000, 48000}) {
        for (const double ppm : {10.0, -10.0, 50.0, -50.0, 300.0}) {
            SCOPED_TRACE(std::to_string(fs) + " Hz, " + std::to_string(ppm) + " ppm");
            const std::vector<short>& ref = minute(fs);
            const delay_estimate e =
                estimate(ref, high_passed(drifted(ref, START_LAG, ppm), fs), fs);
            ASSERT_EQ(e.outcome, delay_outcome::found) << delay_refusal_reason(e.outcome);
            EXPECT_LE(std::fabs(e.drift_ppm - ppm), std::max(1.0, 0.02 * std::fabs(ppm)))
                << "drift " << e.drift_ppm;
        }
    }
}

// A voice running ahead and fast through sox, where the whole signals show no peak and most
// 2 s stretches lose theirs: the few left are no jump, and shorter stretches find the drift.
TEST_F(DelayDrift, FewStretchesLeftTellNoJump) {
    const int fs = 16000;
    const std::vector<short> ref = spoken_minute("fr", fs);
    const std::vector<short> proc = sped_by_sox(ref, fs, 500, -1000.0);
    if (ref.empty() || proc.empty()) {
        GTEST_SKIP() << "espeak-ng or sox cannot make the pair";
    }
    const delay_estimate e = estimate(ref, proc, fs);
    ASSERT_EQ(e.outcome, delay_outcome::found) << delay_refusal_reason(e.outcome);
    EXPECT_LE(std::fabs(e.drift_ppm + 1000.0), 20.0) << e.drift_ppm;
    EXPECT_LE(std::labs(e.lag + 500), 1) << e.lag;
}

// A delay that holds, through nothing or through a filter, and at either sign: no drift, and
// the estimate of the whole signals as it was.
TEST_F(DelayDrift, HeldDelayShowsNoDriftAndKeepsTheWholeSignalsEstimate) {
    for (int fs : {8000, 16000, 48000}) {
        const std::vector<short>& ref = minute(fs);
        std::vector<short> filtered(ref.size());
        double y1 = 0.0;
        for (std::size_t n = 0; n < ref.size(); ++n) { // a one-pole low-pass
            y1 = 0.6 * y1 + 0.4 * ref[n];
            filtered[n] = static_cast<short>(std::lround(y1));
        }
        for (long lag : {0L, 500L, -static_cast<long>(fs) / 50, static_cast<long>(fs) / 3}) {
            for (const std::vector<short>* proc :
                 {&ref, static_cast<const std::vector<short>*>(&filtered)}) {
                SCOPED_TRACE(std::to_string(fs) + " Hz, lag " + std::to_string(lag) +
                             (proc == &ref ? "" : ", low-passed"));
                const std::vector<short> late = delayed(*proc, lag);
                const delay_estimate e = estimate(ref, late, fs);
                ASSERT_EQ(e.outcome, delay_outcome::found) << delay_refusal_reason(e.outcome);
                EXPECT_EQ(e.drift_ppm, 0.0);
                EXPECT_EQ(e.drift_samples, 0);
                const std::size_t examined = delay_examined_samples(fs);
                const lag_found whole =
                    search_lag(ref.data(), std::min(ref.size(), examined), late.data(),
                               std::min(late.size(), examined), fs, fs);
                EXPECT_EQ(e.lag, whole.lag);
                EXPECT_EQ(e.confidence, whole.confidence);
                if (proc == &ref) {
                    EXPECT_EQ(e.lag, lag);
                }
            }
        }
    }
}

TEST_F(DelayDrift, JumpIsRefusedWithItsReason) {
    for (int fs : {8000, 16000, 48000}) {
        SCOPED_TRACE(std::to_string(fs) + " Hz");
        const std::vector<short>& ref = minute(fs);
        // 10 ms, then 30 ms from halfway on; the other way round; and a jump that leaves the
        // other delay to a few seconds at either end, where the whole signals find one delay.
        struct jump {
            std::size_t at;
            long first;
            long second;
        };
        const std::size_t n = ref.size();
        for (const jump j :
             {jump{n / 2, fs / 100, 3 * fs / 100}, jump{n / 2, 3 * fs / 100, fs / 100},
              jump{n / 7, fs / 100, 3 * fs / 100}, jump{n - n / 7, fs / 100, 3 * fs / 100}}) {
            SCOPED_TRACE("at " + std::to_string(j.at) + ", " + std::to_string(j.first) + " to " +
                         std::to_string(j.second));
            const std::vector<short> proc = jumping(ref, j.at, j.first, j.second);
            const delay_estimate e = estimate(ref, proc, fs);
            EXPECT_EQ(e.outcome, delay_outcome::jumping);
            EXPECT_EQ(std::string(delay_refusal_reason(e.outcome)),
                      "the delay jumps from one value to another part way through the signals");
        }
    }
}

// A drift that takes the delay out of the range within the minute is refused as such; the
// same drift within a range wide enough is found.
TEST_F(DelayDrift, DriftOutOfTheRangeIsRefusedWithItsReason) {
    const int fs = 16000;
    const std::vector<short>& ref = minute(fs);
    // +1000 ppm moves the delay by 60 ms over the minute: from 500 samples (31 ms) to 91 ms.
    const std::vector<short> proc = drifted(ref, START_LAG, 1000.0);
    const delay_estimate narrow = estimate(ref, proc, fs, 60);
    EXPECT_EQ(narrow.outcome, delay_outcome::drifts_out_of_range);
    EXPECT_EQ(std::string(delay_refusal_reason(narrow.outcome)),
              "the delay drifts beyond the search range");
    EXPECT_EQ(estimate(ref, proc, fs, 100).outcome, delay_outcome::found);
}
