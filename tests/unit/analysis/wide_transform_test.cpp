// The wide frames' transform: the powers of both signals against a direct DFT in double of the
// same windowed floats, and the same bits on every path this processor runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/blackman_harris_window.h"
#include "analysis/wide_transform.h"

using namespace lorvenk::analysis;

namespace {

struct frame_pair {
    std::vector<float> window, ref, proc;
};

frame_pair random_pair(int len, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> sample(-32768, 32767);
    frame_pair f{std::vector<float>(len), std::vector<float>(len), std::vector<float>(len)};
    make_wide_window(f.window.data(), len);
    for (int n = 0; n < len; ++n) {
        f.ref[n] = static_cast<float>(sample(rng));
        // A quieter, different signal, so that a swap of the two or a leak between them shows.
        f.proc[n] = static_cast<float>(sample(rng) / 2);
    }
    return f;
}

// |X_k|^2, k = 0 .. len / 2, of x times the window, each product rounded to float first.
std::vector<double> direct_powers(const std::vector<float>& x, const std::vector<float>& w) {
    const auto len = static_cast<int>(x.size());
    std::vector<double> power(len / 2 + 1);
    for (int k = 0; k <= len / 2; ++k) {
        double re = 0.0;
        double im = 0.0;
        for (int n = 0; n < len; ++n) {
            const auto v = static_cast<double>(x[n] * w[n]);
            const long turn = static_cast<long>(k) * n % len;
            const double angle = 2.0 * std::numbers::pi * static_cast<double>(turn) / len;
            re += v * std::cos(angle);
            im -= v * std::sin(angle);
        }
        power[k] = re * re + im * im;
    }
    return power;
}

struct powers {
    std::vector<double> ref, proc;
};

powers transformed(const frame_pair& f, simd_path path) {
    const auto len = static_cast<int>(f.ref.size());
    auto t = std::make_unique<wide_transform>();
    prepare_wide_transform(*t, len);
    t->path = path;
    powers p{std::vector<double>(len / 2 + 1), std::vector<double>(len / 2 + 1)};
    wide_frame_powers(*t, f.window.data(), f.ref.data(), f.proc.data(), p.ref.data(),
                      p.proc.data());
    return p;
}

TEST(WideTransform, PowersOfBothSignalsMatchADirectDft) {
    for (int len : {8, 16, 256, 2048}) {
        SCOPED_TRACE(len);
        const frame_pair f = random_pair(len, static_cast<unsigned>(len));
        const powers p = transformed(f, simd_path::portable);
        for (const auto& [got, x] : {std::pair{&p.ref, &f.ref}, std::pair{&p.proc, &f.proc}}) {
            const std::vector<double> want = direct_powers(*x, f.window);
            double mean = 0.0;
            for (double v : want) {
                mean += v / static_cast<double>(want.size());
            }
            for (int k = 0; k <= len / 2; ++k) {
                ASSERT_NEAR((*got)[k], want[k], 1e-5 * (mean + want[k])) << "bin " << k;
            }
        }
    }
}

TEST(WideTransform, EveryPathGivesTheSameBits) {
    if (!simd_path_available(simd_path::avx2)) {
        GTEST_SKIP() << "this processor runs the portable path only";
    }
    for (int len : {8, 1024, 2048, 4096, 8192}) {
        SCOPED_TRACE(len);
        const frame_pair f = random_pair(len, 77u + static_cast<unsigned>(len));
        const powers portable = transformed(f, simd_path::portable);
        const powers avx2 = transformed(f, simd_path::avx2);
        EXPECT_EQ(
            std::memcmp(portable.ref.data(), avx2.ref.data(), portable.ref.size() * sizeof(double)),
            0);
        EXPECT_EQ(std::memcmp(portable.proc.data(), avx2.proc.data(),
                              portable.proc.size() * sizeof(double)),
                  0);
    }
}

// The transform leaves bin k at position reversed[k]; the powers come from the values put back
// in bin order (in tiles from 256 points on): each the exact bits of the pair read straight
// from its bit-reversed positions, at every length the frames take and below.
TEST(WideTransform, PowersAreThoseOfEachBinAndItsMirrorReadByPosition) {
    for (int len : {8, 128, 256, 512, 4096, 32768, 65536}) {
        SCOPED_TRACE(len);
        const frame_pair f = random_pair(len, 9u + static_cast<unsigned>(len));
        auto t = std::make_unique<wide_transform>();
        prepare_wide_transform(*t, len);
        std::vector<double> ref(static_cast<std::size_t>(len / 2 + 1));
        std::vector<double> proc(ref.size());
        wide_frame_powers(*t, f.window.data(), f.ref.data(), f.proc.data(), ref.data(),
                          proc.data());
        for (int k = 0; k <= len / 2; ++k) {
            const std::uint32_t at = t->reversed[k];
            const std::uint32_t mirror = t->reversed[(len - k) % len];
            const auto zr = static_cast<double>(t->re[at]);
            const auto zi = static_cast<double>(t->im[at]);
            const auto mr = static_cast<double>(t->re[mirror]);
            const auto mi = static_cast<double>(t->im[mirror]);
            const double want_ref = 0.25 * ((zr + mr) * (zr + mr) + (zi - mi) * (zi - mi));
            const double want_proc = 0.25 * ((zi + mi) * (zi + mi) + (zr - mr) * (zr - mr));
            ASSERT_EQ(ref[k], want_ref) << "bin " << k;
            ASSERT_EQ(proc[k], want_proc) << "bin " << k;
        }
    }
}

TEST(WideTransform, ASilentFrameHasExactlyZeroPowersBesideASoundingOne) {
    const frame_pair sounding = random_pair(1024, 5u);
    const powers both = transformed(sounding, simd_path::portable);
    for (bool ref_silent : {true, false}) {
        SCOPED_TRACE(ref_silent ? "reference silent" : "processed silent");
        frame_pair f = sounding;
        std::fill((ref_silent ? f.ref : f.proc).begin(), (ref_silent ? f.ref : f.proc).end(), 0.0f);
        const powers p = transformed(f, simd_path::portable);
        const std::vector<double>& silent = ref_silent ? p.ref : p.proc;
        const std::vector<double>& other = ref_silent ? p.proc : p.ref;
        const std::vector<double>& other_alone = ref_silent ? both.proc : both.ref;
        for (std::size_t k = 0; k < silent.size(); ++k) {
            ASSERT_EQ(silent[k], 0.0) << "bin " << k;
            ASSERT_NEAR(other[k], other_alone[k], 1e-5 * other_alone[k] + 1.0) << "bin " << k;
        }
    }
}

} // namespace
