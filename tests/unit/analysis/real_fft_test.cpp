#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "analysis/analysis_params.h"
#include "analysis/real_fft_literal.h"
#include "oracles/real_fft.h"

using namespace lorvenk::analysis;

namespace {

constexpr double PI = 3.14159265358979323846;

int order_of(int n) {
    int m = 0;
    while ((1 << m) < n) {
        ++m;
    }
    return m;
}

void transform(std::vector<float>& x) {
    const int n = static_cast<int>(x.size());
    real_fft(x.data(), static_cast<std::int16_t>(n), static_cast<std::int16_t>(order_of(n)));
}

std::vector<float> random_signal(int n, std::mt19937& rng, float amplitude) {
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    std::vector<float> x(n);
    for (float& v : x) {
        v = dist(rng);
    }
    return x;
}

TEST(RealFft, LengthTwoIsSumAndDifference) {
    std::vector<float> x = {3.5f, -1.25f};
    transform(x);
    EXPECT_EQ(x[0], 2.25f);
    EXPECT_EQ(x[1], 4.75f);
}

TEST(RealFft, ImpulseGivesUnitRealPartsAndZeroImaginaryParts) {
    for (int n = 2; n <= MAX_FFT_LEN; n *= 2) {
        std::vector<float> x(n, 0.0f);
        x[0] = 1.0f;
        transform(x);
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(x[k], k <= n / 2 ? 1.0f : 0.0f) << "n " << n << " k " << k;
        }
    }
}

TEST(RealFft, ConstantLandsInBinZeroOnly) {
    for (int n = 2; n <= MAX_FFT_LEN; n *= 2) {
        std::vector<float> x(n, 0.75f);
        transform(x);
        EXPECT_EQ(x[0], 0.75f * n);
        for (int k = 1; k < n; ++k) {
            EXPECT_EQ(x[k], 0.0f) << "n " << n << " k " << k;
        }
    }
}

TEST(RealFft, CosineAndSineOfPCyclesLandInTheirBins) {
    const double a = 100.0;
    for (int n : {8, 64, 256, 1024, 2048}) {
        for (int p : {1, 3, n / 4, n / 2 - 1}) {
            SCOPED_TRACE(testing::Message() << "n " << n << " p " << p);
            std::vector<float> c(n), s(n);
            for (int t = 0; t < n; ++t) {
                c[t] = static_cast<float>(a * std::cos(2 * PI * p * t / n));
                s[t] = static_cast<float>(a * std::sin(2 * PI * p * t / n));
            }
            transform(c);
            transform(s);
            const double tol = 2e-5 * a * n;
            for (int k = 0; k < n; ++k) {
                EXPECT_NEAR(static_cast<double>(c[k]), k == p ? a * n / 2 : 0.0, tol)
                    << "cos k " << k;
                EXPECT_NEAR(static_cast<double>(s[k]), k == n - p ? -a * n / 2 : 0.0, tol)
                    << "sin k " << k;
            }
        }
        std::vector<float> nyquist(n);
        for (int t = 0; t < n; ++t) {
            nyquist[t] = static_cast<float>(t % 2 == 0 ? a : -a);
        }
        transform(nyquist);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(static_cast<double>(nyquist[k]), k == n / 2 ? a * n : 0.0, 1e-5 * a * n)
                << "nyquist k " << k;
        }
    }
}

TEST(RealFft, MatchesADirectDftInDoubleAtEveryLength) {
    std::mt19937 rng(12345);
    for (int n = 2; n <= MAX_FFT_LEN; n *= 2) {
        SCOPED_TRACE(n);
        std::vector<float> x = random_signal(n, rng, 30000.0f);
        std::vector<float> y = x;
        transform(y);
        double size = 0;
        for (float v : x) {
            size += static_cast<double>(v) * static_cast<double>(v);
        }
        const double tol = 1e-5 * std::sqrt(size * n);
        for (int k = 0; k <= n / 2; ++k) {
            double re = 0, im = 0;
            for (int t = 0; t < n; ++t) {
                const double angle = -2 * PI * static_cast<double>(k) * t / n;
                re += static_cast<double>(x[t]) * std::cos(angle);
                im += static_cast<double>(x[t]) * std::sin(angle);
            }
            EXPECT_NEAR(y[k], re, tol) << "re k " << k;
            if (k >= 1 && k < n / 2) {
                EXPECT_NEAR(y[n - k], im, tol) << "im k " << k;
            }
        }
    }
}

TEST(RealFft, TableFormEqualsTheLiteralFormBitForBit) {
    std::mt19937 rng(777);
    for (int n = 2; n <= MAX_FFT_LEN; n *= 2) {
        const auto m = static_cast<std::int16_t>(order_of(n));
        for (int trial = 0; trial < 200; ++trial) {
            const float amplitude = trial % 3 == 0 ? 1.0f : (trial % 3 == 1 ? 32768.0f : 1e-3f);
            std::vector<float> a = random_signal(n, rng, amplitude);
            std::vector<float> b = a;
            real_fft(a.data(), static_cast<std::int16_t>(n), m);
            real_fft_literal(b.data(), static_cast<std::int16_t>(n), m);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), n * sizeof(float)), 0)
                << "n " << n << " trial " << trial;
        }
    }
}

TEST(RealFft, ACallDoesNotDependOnTheCallsBeforeIt) {
    std::mt19937 rng(99);
    const std::vector<float> input = random_signal(512, rng, 1000.0f);
    std::vector<float> first = input;
    real_fft(first.data(), 512, 9);
    for (int n : {2048, 1024, 2, 256}) {
        std::vector<float> other = random_signal(n, rng, 1000.0f);
        real_fft(other.data(), static_cast<std::int16_t>(n),
                 static_cast<std::int16_t>(order_of(n)));
    }
    std::vector<float> again = input;
    real_fft(again.data(), 512, 9);
    EXPECT_EQ(std::memcmp(first.data(), again.data(), sizeof(float) * 512), 0);
}

} // namespace
