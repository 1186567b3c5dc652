// The paired transform and band walk against the scalar forms, on every path this
// processor runs: the bits must be the same.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/analysis_params.h"
#include "analysis/band_walk.h"
#include "analysis/band_walk_pair.h"
#include "analysis/pair_loader.h"
#include "analysis/real_fft_literal.h"
#include "analysis/real_fft_pair.h"
#include "band_walk_literal.h"
#include "oracles/band_walk.h"
#include "oracles/real_fft_pair_whole.h"

using namespace lorvenk::analysis;

namespace {

int order_of(int n) {
    int m = 0;
    while ((1 << m) < n) {
        ++m;
    }
    return m;
}

std::vector<float> random_signal(int n, std::mt19937& rng, float amplitude) {
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x) {
        v = dist(rng);
    }
    return x;
}

std::vector<float> interleave(const std::vector<float>& a, const std::vector<float>& b) {
    std::vector<float> xy(2 * a.size());
    for (std::size_t t = 0; t < a.size(); ++t) {
        xy[2 * t] = a[t];
        xy[2 * t + 1] = b[t];
    }
    return xy;
}

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

class OnEveryPath : public ::testing::TestWithParam<simd_path> {
  protected:
    void SetUp() override {
        if (!simd_path_available(GetParam())) {
            GTEST_SKIP() << "this processor lacks the path";
        }
    }
};

TEST_P(OnEveryPath, PairedTransformEqualsTheLiteralFormInEachLane) {
    std::mt19937 rng(2024);
    const float amplitudes[] = {1.0f, 32768.0f, 1e-3f, 3e7f};
    for (int n = 2; n <= MAX_FFT_LEN; n *= 2) {
        const auto m = static_cast<std::int16_t>(order_of(n));
        for (int trial = 0; trial < 100; ++trial) {
            std::vector<float> a = random_signal(n, rng, amplitudes[trial % 4]);
            std::vector<float> b = random_signal(n, rng, amplitudes[(trial / 4) % 4]);
            std::vector<float> xy = interleave(a, b);
            real_fft_pair(xy.data(), static_cast<std::int16_t>(n), m, GetParam());
            real_fft_literal(a.data(), static_cast<std::int16_t>(n), m);
            real_fft_literal(b.data(), static_cast<std::int16_t>(n), m);
            for (int t = 0; t < n; ++t) {
                ASSERT_TRUE(same_bits(xy[2 * t], a[t]) && same_bits(xy[2 * t + 1], b[t]))
                    << "n " << n << " trial " << trial << " t " << t;
            }
        }
    }
}

TEST_P(OnEveryPath, PairedTransformKeepsTheSignsOfZeros) {
    for (int n = 2; n <= MAX_FFT_LEN; n *= 2) {
        const auto m = static_cast<std::int16_t>(order_of(n));
        std::vector<float> a(n, -0.0f);
        std::vector<float> b(n, 0.0f);
        a[n / 2] = 1.0f;
        std::vector<float> xy = interleave(a, b);
        real_fft_pair(xy.data(), static_cast<std::int16_t>(n), m, GetParam());
        real_fft_literal(a.data(), static_cast<std::int16_t>(n), m);
        real_fft_literal(b.data(), static_cast<std::int16_t>(n), m);
        for (int t = 0; t < n; ++t) {
            ASSERT_TRUE(same_bits(xy[2 * t], a[t]) && same_bits(xy[2 * t + 1], b[t]))
                << "n " << n << " t " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, OnEveryPath,
                         ::testing::Values(simd_path::portable, simd_path::avx2),
                         [](const auto& info) {
                             return info.param == simd_path::portable ? "portable" : "avx2";
                         });

// Band tables that give unequal bands, more bands than walk side by side, and bands
// that end at half the sampling rate.
band_table table_of(std::initializer_list<float> edges) {
    band_table t{};
    int b = 0;
    for (float e : edges) {
        t.edges[b++] = e;
    }
    return t;
}

TEST(BandWalkPair, EqualsTheWalkAsWrittenBitForBit) {
    const std::pair<float, band_table> cases[] = {
        {8000, shipped_band_table()},
        {16000, shipped_band_table()},
        {32000, shipped_band_table()},
        {48000, shipped_band_table()},
        {48000, table_of({300, 600, 1000, 1500, 2000, 2600, 3400, 4000, 5000, 6000, 8000, 24000})},
        {16000, table_of({500, 700, 8000})},
        {11025, shipped_band_table()},
        {44100, shipped_band_table()},
        {44100, table_of({4000, 22050})},
        {88200, table_of({300, 3400, 20000, 44100})},
        {96000, shipped_band_table()},
        {96000, table_of({20000, 48000})},
    };
    std::mt19937 rng(5);
    for (const auto& [fs, shipped] : cases) {
        band_table bands = shipped;
        analysis_params params{};
        ASSERT_EQ(setup_analysis(fs, bands, params).status, setup_status::ok) << fs;
        for (int trial = 0; trial < 20; ++trial) {
            const float amplitude = trial % 2 == 0 ? 1e6f : 0.05f;
            const std::vector<float> ref = random_signal(MAX_FFT_LEN, rng, amplitude);
            const std::vector<float> proc = random_signal(MAX_FFT_LEN, rng, amplitude);
            band_means expected{};
            walk_bands_literal(ref.data(), proc.data(), params, bands, expected);
            band_means got{};
            walk_band_pair(interleave(ref, proc).data(), params.fft_len, params.geometry, got);
            ASSERT_EQ(got.bands_reached, expected.bands_reached) << fs;
            // The band powers in double: the scalar walk's, in the same order of additions.
            band_means scalar{};
            walk_bands(ref.data(), proc.data(), params.fft_len, params.geometry, scalar);
            for (int b = 0; b < expected.bands_reached; ++b) {
                ASSERT_TRUE(same_bits(got.ref[b], expected.ref[b]) &&
                            same_bits(got.proc[b], expected.proc[b]))
                    << "fs " << fs << " band " << b << " trial " << trial;
                ASSERT_EQ(std::memcmp(&got.ref_power[b], &scalar.ref_power[b], sizeof(double)), 0);
                ASSERT_EQ(std::memcmp(&got.proc_power[b], &scalar.proc_power[b], sizeof(double)),
                          0);
            }
        }
    }
}

} // namespace

namespace {

// Loading a pair and the passes after it against windowing, the literal transform, lane
// by lane, at every length and with frames shorter than the transform.
TEST(PairLoader, LoadingAndPassesEqualTheLiteralTransformOfTheWindowedFrames) {
    std::mt19937 rng(8);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    std::uniform_real_distribution<float> coefficient(0.0f, 1.0f);
    for (int n = 2; n <= MAX_FFT_LEN; n *= 2) {
        for (int frame_len : {n, n - n / 4}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " frame_len " << frame_len);
            static analysis_params params;
            params = analysis_params{};
            params.frame_len = static_cast<std::uint16_t>(frame_len);
            params.fft_len = static_cast<std::uint16_t>(n);
            params.fft_order = static_cast<std::uint16_t>(order_of(n));
            for (int s = 0; s < frame_len; ++s) {
                params.window[s] = coefficient(rng);
            }
            static pair_loader loader;
            prepare_pair_loader(params, loader);
            std::vector<float> ref(MAX_FFT_LEN, 0.0f), proc(MAX_FFT_LEN, 0.0f);
            std::vector<std::int16_t> ref_items(frame_len);
            std::vector<float> a(n, 0.0f), b(n, 0.0f);
            for (int s = 0; s < frame_len; ++s) {
                ref_items[s] = static_cast<std::int16_t>(sample(rng));
                ref[s] = static_cast<float>(ref_items[s]);
                proc[s] = static_cast<float>(sample(rng)) / 256.0f; // as from a 24-bit file
                a[s] = ref[s] * params.window[s];
                b[s] = proc[s] * params.window[s];
            }
            real_fft_literal(a.data(), static_cast<std::int16_t>(n),
                             static_cast<std::int16_t>(params.fft_order));
            real_fft_literal(b.data(), static_cast<std::int16_t>(n),
                             static_cast<std::int16_t>(params.fft_order));
            for (simd_path path : {simd_path::portable, simd_path::avx2}) {
                if (!simd_path_available(path)) {
                    continue;
                }
                std::vector<float> windowed(2 * MAX_FFT_LEN), xy(2 * MAX_FFT_LEN);
                const int next =
                    load_windowed_pair(loader, ref.data(), proc.data(), windowed.data(), xy.data());
                real_fft_pair_passes(xy.data(), n, params.fft_order, next, path);
                for (int t = 0; t < n; ++t) {
                    ASSERT_TRUE(same_bits(xy[2 * t], a[t]) && same_bits(xy[2 * t + 1], b[t]))
                        << "t " << t;
                }
                // The reference's 16-bit samples, loaded as they are, give its bits too.
                std::vector<float> from_items(2 * MAX_FFT_LEN);
                const int item_next = load_windowed_pair(loader, ref_items.data(), ref_items.data(),
                                                         windowed.data(), from_items.data());
                real_fft_pair_passes(from_items.data(), n, params.fft_order, item_next, path);
                for (int t = 0; t < n; ++t) {
                    ASSERT_TRUE(same_bits(from_items[2 * t], a[t]) &&
                                same_bits(from_items[2 * t + 1], a[t]))
                        << "16-bit samples, t " << t;
                }
            }
        }
    }
}

} // namespace
