// The measurement on each dispatch path against the plain analysis: window, the literal
// transform and the band walk as written, frame by frame.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis_params.h"
#include "analysis/band_walk.h"
#include "analysis/measurement.h"
#include "analysis/real_fft_literal.h"
#include "analysis/simd_path.h"
#include "band_walk_literal.h"
#include "lorvenk/lorvenk.h"

using namespace lorvenk::analysis;

namespace {

struct recorded_frames {
    std::vector<band_means> means;
};

void record(void* context, const lorvenk_frame* frame) {
    band_means means{};
    means.bands_reached = frame->bands;
    for (int b = 0; b < frame->bands; ++b) {
        means.ref[b] = frame->ref_means[b];
        means.proc[b] = frame->proc_means[b];
    }
    static_cast<recorded_frames*>(context)->means.push_back(means);
}

// The band means of one frame pair computed the plain way.
band_means plain_means(const short* ref, const short* proc, const analysis_params& params,
                       const band_table& bands) {
    std::vector<float> a(MAX_FFT_LEN, 0.0f), b(MAX_FFT_LEN, 0.0f);
    for (int n = 0; n < params.frame_len; ++n) {
        a[n] = static_cast<float>(ref[n]) * params.window[n];
        b[n] = static_cast<float>(proc[n]) * params.window[n];
    }
    const auto n = static_cast<std::int16_t>(params.fft_len);
    const auto m = static_cast<std::int16_t>(params.fft_order);
    real_fft_literal(a.data(), n, m);
    real_fft_literal(b.data(), n, m);
    band_means means{};
    walk_bands_literal(a.data(), b.data(), params, bands, means);
    return means;
}

class MeasurementPath : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        if (GetParam()) {
            setenv("LORVENK_FORCE_PORTABLE", "1", 1);
        }
    }
    void TearDown() override { unsetenv("LORVENK_FORCE_PORTABLE"); }
};

TEST_P(MeasurementPath, EveryFramesMeansEqualThePlainAnalysisOnAnyNumberOfThreads) {
    std::mt19937 rng(31);
    for (float fs : ACCEPTED_RATES) {
        SCOPED_TRACE(fs);
        band_table bands = shipped_band_table();
        static analysis_params params;
        ASSERT_EQ(setup_analysis(fs, bands, params).status, setup_status::ok);
        const int frames = 12;
        std::vector<short> ref(frames * params.frame_len), proc(ref.size());
        for (std::size_t i = 0; i < ref.size(); ++i) {
            const int frame = static_cast<int>(i / params.frame_len);
            const int amplitude = frame % 3 == 0 ? 32767 : (frame % 3 == 1 ? 3 : 0);
            std::uniform_int_distribution<int> dist(-amplitude, amplitude);
            ref[i] = static_cast<short>(dist(rng));
            proc[i] = static_cast<short>(frame % 2 == 0 ? dist(rng) : -ref[i]);
        }
        // On threads from the first pair, in blocks of 5 (which do not divide the 12 pairs).
        for (int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            recorded_frames seen;
            lorvenk_measurement* m = nullptr;
            ASSERT_EQ(lorvenk_create(fs, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
            ASSERT_EQ(lorvenk_set_threads(m, threads), LORVENK_OK);
            m->tuning = pipeline_tuning{5, 0};
            ASSERT_EQ(lorvenk_set_frame_callback(m, record, &seen), LORVENK_OK);
            EXPECT_EQ(lorvenk_feed(m, ref.data(), proc.data(), ref.size()), LORVENK_OK);
            std::int32_t read = 0;
            std::int32_t analysed = 0;
            EXPECT_EQ(lorvenk_get_frames(m, &read, &analysed), LORVENK_OK);
            lorvenk_destroy(m);
            ASSERT_EQ(seen.means.size(), static_cast<std::size_t>(frames));
            for (int f = 0; f < frames; ++f) {
                const band_means expected =
                    plain_means(ref.data() + f * params.frame_len,
                                proc.data() + f * params.frame_len, params, bands);
                ASSERT_EQ(seen.means[f].bands_reached, expected.bands_reached);
                for (int k = 0; k < expected.bands_reached; ++k) {
                    EXPECT_EQ(std::memcmp(&seen.means[f].ref[k], &expected.ref[k], 4), 0)
                        << "frame " << f << " band " << k;
                    EXPECT_EQ(std::memcmp(&seen.means[f].proc[k], &expected.proc[k], 4), 0)
                        << "frame " << f << " band " << k;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, MeasurementPath, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "portable" : "fastest"; });

TEST(SimdPath, ForcingThePortablePath) {
    setenv("LORVENK_FORCE_PORTABLE", "1", 1);
    EXPECT_EQ(chosen_simd_path(), simd_path::portable);
    unsetenv("LORVENK_FORCE_PORTABLE");
    EXPECT_EQ(chosen_simd_path(),
              simd_path_available(simd_path::avx2) ? simd_path::avx2 : simd_path::portable);
}

} // namespace
