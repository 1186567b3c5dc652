// The band figures beyond the entry's, in-process on the measurement: the precise ratio and
// its dB value, the levels in dBFS against a direct DFT in double, and the floor count.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/measurement.h"
#include "lorvenk/lorvenk.h"
#include "quarter_rate_tones.h"
#include "tool_run.h"

using namespace lorvenk::analysis;

namespace {

struct measurement_owner {
    lorvenk_measurement* m = nullptr;
    measurement_owner(float fs, const std::vector<float>& edges) {
        EXPECT_EQ(lorvenk_create(fs, edges.empty() ? nullptr : edges.data(),
                                 static_cast<int>(edges.size()), 0, &m, nullptr),
                  LORVENK_OK);
    }
    ~measurement_owner() { lorvenk_destroy(m); }
    measurement_owner(const measurement_owner&) = delete;
    measurement_owner& operator=(const measurement_owner&) = delete;

    void feed(const std::vector<short>& ref, const std::vector<short>& proc) const {
        ASSERT_EQ(ref.size(), proc.size());
        ASSERT_EQ(lorvenk_feed(m, ref.data(), proc.data(), ref.size()), LORVENK_OK);
    }
    lorvenk_band band(int b) const {
        lorvenk_band out{};
        EXPECT_EQ(lorvenk_get_band(m, b, &out), LORVENK_OK);
        return out;
    }
    lorvenk_band_detail detail(int b) const {
        lorvenk_band_detail out{};
        EXPECT_EQ(lorvenk_get_band_detail(m, b, &out), LORVENK_OK);
        return out;
    }
};

// A processed signal that is the reference divided by an integer factor exactly: the
// reference is the processed one times the factor, so the ratio is factor^-2 to within the
// transform's rounding. The entry's 0.00001 bias holds its dB value near -50; the precise
// one reads the cut.
TEST(PreciseFigures, DeepCutsReadTheirGainWithoutTheBias) {
    struct deep_cut {
        int factor;
        int proc_amplitude;
        double entry_db; // 10 log10(ratio + 0.00001), roughly
    };
    for (const deep_cut& cut : {deep_cut{1000, 30, -49.586}, deep_cut{31623, 1, -49.9996}}) {
        SCOPED_TRACE(cut.factor);
        const double expected = -20.0 * std::log10(static_cast<double>(cut.factor));
        std::mt19937 rng(static_cast<unsigned>(cut.factor));
        std::uniform_int_distribution<int> dist(-cut.proc_amplitude, cut.proc_amplitude);
        std::vector<short> proc(40 * 320);
        std::vector<short> ref(proc.size());
        for (std::size_t i = 0; i < proc.size(); ++i) {
            proc[i] = static_cast<short>(dist(rng));
            ref[i] = static_cast<short>(proc[i] * cut.factor);
        }
        const measurement_owner run(16000.0f, {});
        run.feed(ref, proc);
        ASSERT_EQ(lorvenk_bands_listed(run.m), 2);
        for (int b = 0; b < 2; ++b) {
            const lorvenk_band_detail d = run.detail(b);
            EXPECT_EQ(d.ref_floor_frames, 0) << "the processed means stay above the floor too";
            EXPECT_NEAR(d.gain_db_precise, expected, 0.001) << b;
            EXPECT_NEAR(run.band(b).gain_db, cut.entry_db, 0.01) << b;
        }
    }
}

// Noise against noise for 2^22 frames, then the same noise against silence for as many: the
// processed total is half the reference total, -3.0103 dB. The accumulation is driven
// directly, frame mean by frame mean, as the frame loop drives it. Noise means of one band
// scatter by about a tenth around their mean (a mean over many bins), as here.
TEST(PreciseFigures, LongInputsDoNotDriftWhileTheFloatTotalsStayAsTheyWere) {
    const std::int32_t half = 1 << 22;
    const measurement_owner run(8000.0f, {});
    band_means means{};
    means.bands_reached = 1;
    float ref_total = 0.0f;
    float proc_total = 0.0f;
    for (int pass = 0; pass < 2; ++pass) {
        std::mt19937 rng(12);
        std::uniform_real_distribution<float> noise_mean(0.85e6f, 1.15e6f);
        for (std::int32_t f = 0; f < half; ++f) {
            means.ref[0] = noise_mean(rng);
            means.proc[0] = pass == 0 ? means.ref[0] : ENERGY_FLOOR;
            add_frame_means(*run.m, means);
            ref_total = static_cast<float>(static_cast<double>(ref_total) +
                                           static_cast<double>(means.ref[0]));
            proc_total = static_cast<float>(static_cast<double>(proc_total) +
                                            static_cast<double>(means.proc[0]));
        }
    }
    run.m->frames_analysed = 2 * half;
    const lorvenk_band entry = run.band(0);
    EXPECT_EQ(std::memcmp(&entry.ref_total, &ref_total, sizeof ref_total), 0);
    EXPECT_EQ(std::memcmp(&entry.proc_total, &proc_total, sizeof proc_total), 0);
    EXPECT_GT(std::fabs(entry.gain_db + 3.0103), 0.05) << "the entry's figure drifts";
    const lorvenk_band_detail d = run.detail(0);
    EXPECT_NEAR(d.gain_db_precise, -3.0103, 0.00005);
    EXPECT_EQ(d.ref_floor_frames, 0);
}

std::vector<short> sine(int count, double fs, double hz, double amplitude) {
    std::vector<short> s(count);
    for (int n = 0; n < count; ++n) {
        s[n] =
            static_cast<short>(std::lround(amplitude * std::sin(2.0 * M_PI * hz * n / fs + 0.3)));
    }
    return s;
}

// Bands 0-1000, 1000-3000 Hz and, at every rate, 3000 Hz up to half the rate. A full-scale
// sine inside band 1 reads 0 dBFS, one 20 dB down -20 dBFS; a square wave at half the rate
// (bin N/2, counted once) reads its mean square against a full-scale sine's.
TEST(BandLevels, SinesReadTheirLevelInDbfsAtEveryRate) {
    for (const float fs : {8000.0f, 16000.0f, 32000.0f, 48000.0f}) {
        SCOPED_TRACE(fs);
        const int frames = 25;
        const int count = frames * static_cast<int>(fs) / 50;
        const measurement_owner run(fs, {1000.0f, 3000.0f, fs / 2});
        run.feed(sine(count, fs, 1900.0, 32767.0), sine(count, fs, 1900.0, 3276.7));
        const lorvenk_band_detail d = run.detail(1);
        EXPECT_NEAR(d.ref_level_dbfs, 0.0, 0.05);
        EXPECT_NEAR(d.proc_level_dbfs, -20.0, 0.05);
        EXPECT_LT(run.detail(0).ref_level_dbfs, -40.0) << "little leaks out of the band";

        std::vector<short> square(count);
        for (int n = 0; n < count; ++n) {
            square[n] = static_cast<short>(n % 2 == 0 ? 16384 : -16384);
        }
        const measurement_owner top(fs, {1000.0f, 3000.0f, fs / 2});
        top.feed(square, square);
        EXPECT_NEAR(top.detail(2).ref_level_dbfs,
                    10.0 * std::log10(2.0 * 16384.0 * 16384.0 / (32767.0 * 32767.0)), 0.01);
    }
}

// The level by its definition, computed the slow way: a direct DFT in double of every
// windowed frame, bins k of the band summed as |X_k|^2 (bin N/2 at half weight).
double direct_level_dbfs(const std::vector<short>& x, int frame_len, int n, int first, int last) {
    std::vector<double> w(frame_len);
    double window_power = 0.0;
    for (int i = 0; i < frame_len; ++i) {
        w[i] = 0.54 - 0.46 * std::cos(2.0 * M_PI * i / (frame_len - 1));
        window_power += w[i] * w[i];
    }
    const int frames = static_cast<int>(x.size()) / frame_len;
    double energy = 0.0;
    for (int f = 0; f < frames; ++f) {
        for (int k = first; k <= last; ++k) {
            double re = 0.0;
            double im = 0.0;
            for (int i = 0; i < frame_len; ++i) {
                const double v = x[f * frame_len + i] * w[i];
                re += v * std::cos(2.0 * M_PI * k * i / n);
                im -= v * std::sin(2.0 * M_PI * k * i / n);
            }
            energy += (k == n / 2 ? 0.5 : 1.0) * (re * re + im * im);
        }
    }
    return 10.0 * std::log10(4.0 * energy / (frames * n * window_power * 32767.0 * 32767.0));
}

TEST(BandLevels, NoiseLevelsEqualADirectDftInDouble) {
    // 16000 Hz: 320-sample frames in a 512-point transform, bands of bins 1-128 and 129-256.
    const std::vector<short> ref = noise(6 * 320, 20000, 21);
    const std::vector<short> proc = noise(6 * 320, 300, 22);
    const measurement_owner run(16000.0f, {});
    run.feed(ref, proc);
    EXPECT_NEAR(run.detail(0).ref_level_dbfs, direct_level_dbfs(ref, 320, 512, 1, 128), 1e-4);
    EXPECT_NEAR(run.detail(1).ref_level_dbfs, direct_level_dbfs(ref, 320, 512, 129, 256), 1e-4);
    EXPECT_NEAR(run.detail(0).proc_level_dbfs, direct_level_dbfs(proc, 320, 512, 1, 128), 1e-4);
    EXPECT_NEAR(run.detail(1).proc_level_dbfs, direct_level_dbfs(proc, 320, 512, 129, 256), 1e-4);
}

TEST(FloorFrames, CountTheFramesWhoseReferenceMeanSatAtTheFloor) {
    const std::vector<short> ref = quarter_rate_tones(TONE_AMPLITUDES);
    const measurement_owner run(8000.0f, {1500.0f, 4000.0f});
    run.feed(ref, ref);
    EXPECT_EQ(run.detail(0).ref_floor_frames, 7); // five quiet tones, two silent frames
    EXPECT_EQ(run.detail(1).ref_floor_frames, 2);

    const std::vector<short> silence(5 * 160, 0);
    const measurement_owner silent(8000.0f, {1500.0f, 4000.0f});
    silent.feed(silence, silence);
    const lorvenk_band_detail d = silent.detail(1);
    EXPECT_EQ(d.ref_floor_frames, 5);
    EXPECT_TRUE(std::isnan(d.ref_level_dbfs) && std::isnan(d.proc_level_dbfs));
    EXPECT_EQ(d.ratio_precise, 1.0);
    EXPECT_EQ(d.gain_db_precise, 0.0);
}

} // namespace
