#include "run/drift_resampler.h"

#include <cmath>

namespace lorvenk::run {

namespace {

constexpr double PI = 3.14159265358979323846;

// The Kaiser window's shape: wider passband for less, lower ripple for more.
constexpr double KAISER_BETA = 8.0;

constexpr auto ROW = static_cast<std::size_t>(2 * RESAMPLER_HALF_TAPS);

double bessel_i0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 60; ++k) {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

// The kernel at `d` samples from the place read.
double kernel_at(double d) {
    const double r = d / RESAMPLER_HALF_TAPS;
    if (!(std::fabs(r) < 1.0)) {
        return 0.0;
    }
    const double window = bessel_i0(KAISER_BETA * std::sqrt(1.0 - r * r)) / bessel_i0(KAISER_BETA);
    const double sinc = d == 0.0 ? 1.0 : std::sin(PI * d) / (PI * d);
    return sinc * window;
}

} // namespace

void make_resampler_kernel(std::vector<double>& kernel) {
    kernel.assign(static_cast<std::size_t>(RESAMPLER_PHASES + 1) * ROW, 0.0);
    for (int p = 0; p <= RESAMPLER_PHASES; ++p) {
        const double fraction = static_cast<double>(p) / RESAMPLER_PHASES;
        for (std::size_t j = 0; j < ROW; ++j) {
            // Tap j weighs the sample RESAMPLER_HALF_TAPS - 1 - j places before the one at or
            // below the place.
            kernel[static_cast<std::size_t>(p) * ROW + j] = kernel_at(
                fraction + static_cast<double>(RESAMPLER_HALF_TAPS - 1) - static_cast<double>(j));
        }
    }
}

double resampled_at(const std::vector<double>& kernel, const float* x, std::int64_t first,
                    std::size_t count, double place) {
    const double below = std::floor(place);
    const double phase = (place - below) * RESAMPLER_PHASES;
    const double row = std::floor(phase);
    const double between = phase - row;
    const double* k0 = kernel.data() + static_cast<std::size_t>(row) * ROW;
    const double* k1 = k0 + ROW;
    // The samples the taps weigh, as indices into x.
    const std::int64_t from = static_cast<std::int64_t>(below) - (RESAMPLER_HALF_TAPS - 1) - first;
    const auto end = static_cast<std::int64_t>(count);
    double sum = 0.0;
    if (from >= 0 && from + static_cast<std::int64_t>(ROW) <= end) {
        const float* s = x + from;
        for (std::size_t j = 0; j < ROW; ++j) {
            sum += static_cast<double>(s[j]) * (k0[j] + between * (k1[j] - k0[j]));
        }
        return sum;
    }
    for (std::size_t j = 0; j < ROW; ++j) {
        const std::int64_t i = from + static_cast<std::int64_t>(j);
        if (i >= 0 && i < end) {
            sum += static_cast<double>(x[i]) * (k0[j] + between * (k1[j] - k0[j]));
        }
    }
    return sum;
}

} // namespace lorvenk::run
