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

void make_kernel(std::vector<double>& kernel) {
    // Row p holds each tap at phase p, then each tap's change to phase p + 1: the place
    // between two phases reads both from one row.
    kernel.assign(static_cast<std::size_t>(RESAMPLER_PHASES) * 2 * ROW, 0.0);
    auto tap = [](int p, std::size_t j) {
        // Tap j weighs the sample RESAMPLER_HALF_TAPS - 1 - j places before the one at or
        // below the place.
        return kernel_at(static_cast<double>(p) / RESAMPLER_PHASES +
                         static_cast<double>(RESAMPLER_HALF_TAPS - 1) - static_cast<double>(j));
    };
    for (int p = 0; p < RESAMPLER_PHASES; ++p) {
        double* row = kernel.data() + static_cast<std::size_t>(p) * 2 * ROW;
        for (std::size_t j = 0; j < ROW; ++j) {
            row[j] = tap(p, j);
            row[ROW + j] = tap(p + 1, j) - row[j];
        }
    }
}

} // namespace

const std::vector<double>& resampler_kernel() {
    static const std::vector<double> kernel = [] {
        std::vector<double> made;
        make_kernel(made);
        return made;
    }();
    return kernel;
}

double resampled_at(const std::vector<double>& kernel, const double* x, std::int64_t first,
                    std::size_t count, double place) {
    const double below = std::floor(place);
    const double phase = (place - below) * RESAMPLER_PHASES;
    const double row = std::floor(phase);
    const double between = phase - row;
    const double* k = kernel.data() + static_cast<std::size_t>(row) * 2 * ROW;
    const double* change = k + ROW;
    // The samples the taps weigh, as indices into x.
    const std::int64_t from = static_cast<std::int64_t>(below) - (RESAMPLER_HALF_TAPS - 1) - first;
    const auto end = static_cast<std::int64_t>(count);
    if (from >= 0 && from + static_cast<std::int64_t>(ROW) <= end) {
        // Four sums side by side, each over every fourth tap, in a fixed order: the processor
        // overlaps the four chains.
        const double* s = x + from;
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        for (std::size_t j = 0; j < ROW; j += 4) {
            for (std::size_t q = 0; q < 4; ++q) {
                sum[q] += s[j + q] * (k[j + q] + between * change[j + q]);
            }
        }
        return (sum[0] + sum[1]) + (sum[2] + sum[3]);
    }
    double sum = 0.0;
    for (std::size_t j = 0; j < ROW; ++j) {
        const std::int64_t i = from + static_cast<std::int64_t>(j);
        if (i >= 0 && i < end) {
            sum += x[i] * (k[j] + between * change[j]);
        }
    }
    return sum;
}

} // namespace lorvenk::run
