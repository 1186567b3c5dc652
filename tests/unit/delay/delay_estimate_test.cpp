// The delay estimator on generated signals: pure delays found exactly at every rate, speech
// through filters and codecs found within one sample of the applied delay plus the
// processing's own lag (measured here by a direct cross-correlation in double), and the
// signals that carry no trustworthy delay refused, with a confidence below the threshold.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "delay/delay_estimate.h"
#include "delay/kiss_plan.h"
#include "speech_like.h"
#include "tool_run.h"

using namespace lorvenk::delay;

namespace fs = std::filesystem;

namespace {

constexpr double PI = 3.14159265358979323846;

delay_estimate estimate(const std::vector<short>& ref, const std::vector<short>& proc, int fs,
                        int range_ms = DELAY_DEFAULT_RANGE_MS) {
    return estimate_delay(ref.data(), ref.size(), proc.data(), proc.size(), fs, range_ms);
}

std::vector<float> as_float(const std::vector<short>& x) {
    return std::vector<float>(x.begin(), x.end());
}

std::string outcome_name(delay_outcome o) {
    switch (o) {
    case delay_outcome::found:
        return "found";
    case delay_outcome::reference_silent:
        return "reference_silent";
    case delay_outcome::processed_silent:
        return "processed_silent";
    case delay_outcome::no_clear_peak:
        return "no_clear_peak";
    case delay_outcome::repeating:
        return "repeating";
    case delay_outcome::jumping:
        return "jumping";
    case delay_outcome::drifts_out_of_range:
        return "drifts_out_of_range";
    case delay_outcome::bad_request:
        return "bad_request";
    case delay_outcome::out_of_memory:
        return "out_of_memory";
    }
    return "?";
}

// The lag of the highest plain cross-correlation sum(ref[n] * proc[n + lag]) over +-max_lag,
// in double, term by term.
long direct_lag(const std::vector<short>& ref, const std::vector<short>& proc, long max_lag) {
    double best = -1.0;
    long best_lag = 0;
    for (long lag = -max_lag; lag <= max_lag; ++lag) {
        double sum = 0.0;
        for (long n = 0; n < static_cast<long>(ref.size()); ++n) {
            const long m = n + lag;
            if (m >= 0 && m < static_cast<long>(proc.size())) {
                sum += static_cast<double>(ref[n]) * proc[m];
            }
        }
        if (std::fabs(sum) > best) {
            best = std::fabs(sum);
            best_lag = lag;
        }
    }
    return best_lag;
}

std::vector<short> sine(int fs, double hz, double seconds, long lag) {
    std::vector<short> v(static_cast<std::size_t>(seconds * fs));
    for (std::size_t n = 0; n < v.size(); ++n) {
        const double t = (static_cast<double>(n) - lag) / fs;
        v[n] = static_cast<short>(std::lround(10000.0 * std::sin(2.0 * PI * hz * t)));
    }
    return v;
}

bool have_sox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

const int ALL_RATES[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 96000};

} // namespace

// Processed = reference shifted by N samples, on speech and on noise, N of both signs up to
// 0.9 s and off every multiple of the decimation: the lag comes out exactly.
// The correlation length: the smallest even count at least the one asked whose only prime
// factors are 2, 3 and 5, found here by trial.
TEST(DelayEstimate, CorrelationLengthIsTheNextEvenFiveSmoothCount) {
    const auto smooth = [](std::size_t n) {
        for (std::size_t p : {2u, 3u, 5u}) {
            while (n % p == 0) {
                n /= p;
            }
        }
        return n == 1;
    };
    for (std::size_t count = 1; count <= 20000; ++count) {
        std::size_t expected = count + (count & 1);
        while (!smooth(expected)) {
            expected += 2;
        }
        ASSERT_EQ(fast_real_size(count), expected) << count;
    }
    EXPECT_EQ(fast_real_size(2880001), 2916000u); // just past 60 s at 48000 Hz
}

TEST(DelayEstimate, PureDelayFoundExactlyAtEveryRate) {
    for (int fs : ALL_RATES) {
        const std::vector<std::vector<short>> signals = {
            speech_like(fs, 4.0, 7), noise(static_cast<std::size_t>(4 * fs), 8000, 3)};
        const long far = static_cast<long>(0.9 * fs);
        for (std::size_t s = 0; s < signals.size(); ++s) {
            for (long lag : {0L, 1L, -1L, 7L, -13L, 333L, far, -far}) {
                SCOPED_TRACE("fs " + std::to_string(fs) + (s == 0 ? " speech" : " noise") +
                             " lag " + std::to_string(lag));
                const std::vector<short> proc = delayed(signals[s], lag);
                const delay_estimate e = estimate(signals[s], proc, fs);
                EXPECT_EQ(outcome_name(e.outcome), "found");
                EXPECT_EQ(e.lag, lag);
            }
        }
    }
}

// Float samples on the 16-bit scale give what their 16-bit originals give.
TEST(DelayEstimate, FloatSamplesAgreeWithTheirIntegers) {
    for (int fs : {16000, 44100}) {
        const std::vector<short> ref = speech_like(fs, 3.0, 21);
        for (long lag : {-4321L, 5L, 2999L}) {
            const std::vector<short> proc = delayed(ref, lag);
            const std::vector<float> fref = as_float(ref);
            const std::vector<float> fproc = as_float(proc);
            const delay_estimate a = estimate(ref, proc, fs);
            const delay_estimate b = estimate_delay(fref.data(), fref.size(), fproc.data(),
                                                    fproc.size(), fs, DELAY_DEFAULT_RANGE_MS);
            EXPECT_EQ(outcome_name(b.outcome), "found");
            EXPECT_EQ(b.lag, lag);
            EXPECT_EQ(a.lag, b.lag);
        }
    }
}

// The range bounds the search: a delay on its edge is found, one beyond it is not reported as
// some lag inside.
TEST(DelayEstimate, RangeBoundsTheSearch) {
    const int fs = 16000;
    const std::vector<short> ref = noise(3 * fs, 8000, 5);
    const delay_estimate edge = estimate(ref, delayed(ref, 1600), fs, 100);
    EXPECT_EQ(outcome_name(edge.outcome), "found");
    EXPECT_EQ(edge.lag, 1600);
    const delay_estimate edge_ahead = estimate(ref, delayed(ref, -1600), fs, 100);
    EXPECT_EQ(edge_ahead.lag, -1600);
    const delay_estimate beyond = estimate(ref, delayed(ref, 4800), fs, 100);
    EXPECT_EQ(outcome_name(beyond.outcome), "no_clear_peak");
    // The widest range reaches 10 s.
    const std::vector<short> longer = noise(12 * 8000, 8000, 6);
    const delay_estimate wide = estimate(longer, delayed(longer, -79000), 8000, 10000);
    EXPECT_EQ(wide.lag, -79000);
}

// Only the first 60 s are examined: values past them, here not even numbers, are never read.
TEST(DelayEstimate, ReadsOnlyTheFirstSixtySeconds) {
    const int fs = 8000;
    const std::vector<short> ref = noise(static_cast<std::size_t>(61 * fs), 8000, 9);
    std::vector<float> fref = as_float(ref);
    std::vector<float> fproc = as_float(delayed(ref, 250));
    const std::size_t examined = delay_examined_samples(fs);
    ASSERT_EQ(examined, static_cast<std::size_t>(60 * fs));
    for (std::size_t i = examined; i < fref.size(); ++i) {
        fref[i] = std::numeric_limits<float>::quiet_NaN();
    }
    for (std::size_t i = examined; i < fproc.size(); ++i) {
        fproc[i] = std::numeric_limits<float>::quiet_NaN();
    }
    const delay_estimate e =
        estimate_delay(fref.data(), fref.size(), fproc.data(), fproc.size(), fs, 1000);
    EXPECT_EQ(outcome_name(e.outcome), "found");
    EXPECT_EQ(e.lag, 250);
    // Within the examined part a value that is not a number refuses the estimate.
    fproc[100] = std::numeric_limits<float>::infinity();
    const delay_estimate bad =
        estimate_delay(fref.data(), fref.size(), fproc.data(), fproc.size(), fs, 1000);
    EXPECT_EQ(outcome_name(bad.outcome), "no_clear_peak");
}

// Signals that carry no delay to trust are refused, with the reason.
TEST(DelayEstimate, UntrustworthySignalsAreRefused) {
    struct refusal {
        const char* name;
        std::vector<short> ref;
        std::vector<short> proc;
        const char* outcome;
    };
    for (int fs : {8000, 16000, 48000}) {
        std::vector<short> pulses(static_cast<std::size_t>(3 * fs), 0);
        for (std::size_t i = 0; i < pulses.size(); i += static_cast<std::size_t>(fs / 100)) {
            pulses[i] = 10000;
        }
        const std::vector<short> silence(static_cast<std::size_t>(3 * fs), 0);
        // Dither-level noise: a mean square below one step.
        std::vector<short> hush(static_cast<std::size_t>(3 * fs), 0);
        hush[fs] = 1;
        hush[2 * fs] = -1;
        // Loops of noise and of speech, repeated at periods within the search range.
        auto loop = [fs](std::vector<short> piece) {
            std::vector<short> out;
            while (out.size() < static_cast<std::size_t>(4 * fs)) {
                out.insert(out.end(), piece.begin(), piece.end());
            }
            return out;
        };
        const std::vector<short> noise_loop =
            loop(noise(static_cast<std::size_t>(fs / 4), 8000, 7));
        const std::vector<short> speech_loop = loop(speech_like(fs, 0.7, 8));
        const std::vector<refusal> cases = {
            {"steady sine", sine(fs, 1000.0, 3.0, 0), sine(fs, 1000.0, 3.0, 123), "repeating"},
            {"low steady sine", sine(fs, 97.1, 3.0, 0), sine(fs, 97.1, 3.0, 123), "repeating"},
            {"sine shifted in", sine(fs, 1000.3, 3.0, 0), delayed(sine(fs, 1000.3, 3.0, 0), 123),
             "repeating"},
            {"high sine shifted in", sine(fs, 0.375 * fs, 3.0, 0),
             delayed(sine(fs, 0.375 * fs, 3.0, 0), 123), "repeating"},
            {"pulse train", pulses, delayed(pulses, 50), "repeating"},
            {"noise loop of 0.25 s", noise_loop, delayed(noise_loop, 200), "repeating"},
            {"speech loop of 0.7 s", speech_loop, delayed(speech_loop, -321), "repeating"},
            {"unrelated noises", noise(static_cast<std::size_t>(3 * fs), 8000, 1),
             noise(static_cast<std::size_t>(3 * fs), 8000, 2), "no_clear_peak"},
            {"unrelated speech", speech_like(fs, 3.0, 1), speech_like(fs, 3.0, 2), "no_clear_peak"},
            {"silent reference", silence, speech_like(fs, 3.0, 3), "reference_silent"},
            {"hushed reference", hush, speech_like(fs, 3.0, 3), "reference_silent"},
            {"silent processed", speech_like(fs, 3.0, 3), silence, "processed_silent"},
            {"empty processed", speech_like(fs, 3.0, 3), {}, "processed_silent"},
        };
        for (const refusal& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(fs));
            const delay_estimate e = estimate(c.ref, c.proc, fs);
            EXPECT_EQ(outcome_name(e.outcome), c.outcome) << "lag " << e.lag;
            EXPECT_EQ(e.lag, 0);
            EXPECT_LT(e.confidence, DELAY_CONFIDENCE_THRESHOLD);
        }
    }
}

TEST(DelayEstimate, RequestsOutOfBoundsAreRefused) {
    const std::vector<short> ref = noise(16000, 8000, 1);
    EXPECT_EQ(outcome_name(estimate(ref, ref, 0).outcome), "bad_request");
    EXPECT_EQ(outcome_name(estimate(ref, ref, 16000, 0).outcome), "bad_request");
    EXPECT_EQ(outcome_name(estimate(ref, ref, 16000, 10001).outcome), "bad_request");
    EXPECT_EQ(outcome_name(estimate(ref, ref, 16000, 1).outcome), "found");
    EXPECT_EQ(outcome_name(estimate(ref, ref, 16000, 10000).outcome), "found");
}

// Speech through a filter or a codec (by sox), then delayed: the estimate moves with the
// applied delay sample for sample, and with none applied it lies within one sample of the
// processing's own lag.
TEST(DelayEstimate, ProcessedSpeechWithinOneSample) {
    if (!have_sox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    struct processing {
        int fs;
        const char* name;
        std::string chain; // from in.raw to out.raw, run in the scratch folder
    };
    auto raw = [](int fs) { return "-t raw -r " + std::to_string(fs) + " -e signed -b 16 -c 1 "; };
    auto effect = [&](int fs, const std::string& fx) {
        return "sox -D " + raw(fs) + "in.raw -t raw out.raw " + fx;
    };
    auto codec = [&](int fs, const std::string& file, const std::string& options) {
        return "sox " + raw(fs) + "in.raw " + options + " " + file + " && sox " + file +
               " -t raw -e signed -b 16 -c 1 out.raw";
    };
    const std::vector<processing> cases = {
        {16000, "low-pass 3.4 kHz", effect(16000, "lowpass 3400")},
        {48000, "low-pass 3.4 kHz", effect(48000, "lowpass 3400")},
        {16000, "equaliser", effect(16000, "equalizer 1000 1q +9 equalizer 3000 2q -9 gain -6")},
        {32000, "equaliser", effect(32000, "equalizer 500 1q -6 equalizer 2500 1q +8 gain -8")},
        {16000, "compressor", effect(16000, "compand 0.02,0.2 6:-70,-60,-20 -5 -90 0.05")},
        {8000, "GSM", codec(8000, "t.gsm", "")},
        {8000, "AMR-NB", codec(8000, "t.amr-nb", "")},
        {8000, "u-law", codec(8000, "t.ul", "")},
        {16000, "Vorbis", codec(16000, "t.ogg", "-C 0")},
        {48000, "Vorbis", codec(48000, "t.ogg", "-C 0")},
        {16000, "noise suppressor",
         "sox " + raw(16000) + "hiss.raw -n noiseprof hiss.prof && sox -D " + raw(16000) +
             "in.raw -t raw out.raw noisered hiss.prof 0.3"},
    };
    for (const processing& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.fs));
        scratch_dir dir;
        std::vector<short> ref = speech_like(c.fs, 6.0, 11);
        if (std::string(c.name) == "noise suppressor") {
            const std::vector<short> hiss = noise(ref.size(), 300, 4);
            for (std::size_t i = 0; i < ref.size(); ++i) {
                ref[i] = static_cast<short>(ref[i] + hiss[i] / 2);
            }
            write_pcm(dir.path / "hiss.raw", noise(ref.size(), 150, 5));
        }
        write_pcm(dir.path / "in.raw", ref);
        const std::string cmd = "cd '" + dir.path.string() + "' && " + c.chain + " 2>/dev/null";
        if (std::system(cmd.c_str()) != 0) {
            std::printf("[ SKIPPED  ] %s at %d: this sox cannot run it\n", c.name, c.fs);
            continue;
        }
        const std::vector<short> proc = read_pcm(dir.path / "out.raw");
        ASSERT_FALSE(proc.empty());
        const long own_lag = direct_lag(ref, proc, c.fs / 200);
        const delay_estimate plain = estimate(ref, proc, c.fs);
        ASSERT_EQ(outcome_name(plain.outcome), "found");
        EXPECT_LE(std::labs(plain.lag - own_lag), 1) << "own lag " << own_lag;
        for (long lag : {37L, -250L, static_cast<long>(0.5 * c.fs)}) {
            const delay_estimate e = estimate(ref, delayed(proc, lag), c.fs);
            EXPECT_EQ(outcome_name(e.outcome), "found") << "lag " << lag;
            EXPECT_EQ(e.lag - lag, plain.lag) << "lag " << lag;
        }
    }
}
