#include "delay/phat_weighting.h"

#include <cmath>

namespace lorvenk::delay {

namespace {

// Bins below this share of the mean magnitude keep their relative weight: there the phase is
// that of rounding noise or of a band the processing removed. Every bin above it counts
// alike, so that the strong harmonics of a voice do not make the correlation peak again at
// its pitch period; the weak bins between them and the bands a filter lowered count as much.
constexpr double WEIGHT_FLOOR_SHARE = 0.01;

double magnitude(const kiss_fft_cpx& c) {
    const double r = c.r;
    const double i = c.i;
    return std::sqrt(r * r + i * i);
}

} // namespace

void cross_spectrum_in_place(kiss_fft_cpx* x, const kiss_fft_cpx* y, std::size_t bins) {
    for (std::size_t k = 0; k < bins; ++k) {
        const double xr = x[k].r;
        const double xi = x[k].i;
        const double yr = y[k].r;
        const double yi = y[k].i;
        x[k].r = static_cast<float>(xr * yr + xi * yi);
        x[k].i = static_cast<float>(xr * yi - xi * yr);
    }
}

void add_cross_spectrum(const kiss_fft_cpx* x, const kiss_fft_cpx* y, kiss_fft_cpx* sum,
                        std::size_t bins) {
    for (std::size_t k = 0; k < bins; ++k) {
        const double xr = x[k].r;
        const double xi = x[k].i;
        const double yr = y[k].r;
        const double yi = y[k].i;
        sum[k].r = static_cast<float>(static_cast<double>(sum[k].r) + (xr * yr + xi * yi));
        sum[k].i = static_cast<float>(static_cast<double>(sum[k].i) + (xr * yi - xi * yr));
    }
}

bool weigh_phase(kiss_fft_cpx* cross, std::size_t bins) {
    if (bins < 3) {
        return false;
    }
    cross[0].r = cross[0].i = 0.0f;
    cross[bins - 1].r = cross[bins - 1].i = 0.0f;
    float total = 0.0f;
    for (std::size_t k = 1; k + 1 < bins; ++k) {
        total = static_cast<float>(static_cast<double>(total) + magnitude(cross[k]));
    }
    const float mean = static_cast<float>(static_cast<double>(total) / (bins - 2));
    if (!(mean > 0.0f) || !std::isfinite(mean)) {
        return false;
    }
    const double floor = WEIGHT_FLOOR_SHARE * static_cast<double>(mean);
    for (std::size_t k = 1; k + 1 < bins; ++k) {
        const double mag = magnitude(cross[k]);
        const double scale = 1.0 / (mag > floor ? mag : floor);
        cross[k].r = static_cast<float>(static_cast<double>(cross[k].r) * scale);
        cross[k].i = static_cast<float>(static_cast<double>(cross[k].i) * scale);
    }
    return true;
}

} // namespace lorvenk::delay
