#include "delay/decimator.h"

#include <cmath>

namespace lorvenk::delay {

namespace {

constexpr double PI = 3.14159265358979323846;

// Passes up to this share of the decimated rate's half.
constexpr double PASS_SHARE = 0.9;

// Input samples are turned into doubles once, a chunk at a time with the filter's reach on
// either side, rather than once for every tap they meet.
constexpr std::size_t CHUNK_OUTPUTS = 1024;

template <typename Sample>
void decimate_samples(const decimator& d, const Sample* in, std::size_t count, std::size_t from,
                      std::size_t outputs, float* out) {
    const auto k_max = static_cast<std::size_t>(d.half_len);
    const auto f = static_cast<std::size_t>(d.factor);
    const std::size_t end = from + outputs;
    double chunk[CHUNK_OUTPUTS * MAX_DECIMATION + 2 * 4 * MAX_DECIMATION + 1];
    double taps[4 * MAX_DECIMATION + 1];
    for (std::size_t k = 0; k <= k_max; ++k) {
        taps[k] = d.taps[k];
    }
    for (std::size_t first = from; first < end; first += CHUNK_OUTPUTS) {
        const std::size_t n_out = end - first < CHUNK_OUTPUTS ? end - first : CHUNK_OUTPUTS;
        // chunk[j] holds input sample first * f - k_max + j, 0 outside the signal.
        const std::size_t span = (n_out - 1) * f + 2 * k_max + 1;
        const auto origin = static_cast<std::int64_t>(first * f) - static_cast<std::int64_t>(k_max);
        for (std::size_t j = 0; j < span; ++j) {
            const std::int64_t i = origin + static_cast<std::int64_t>(j);
            chunk[j] =
                i >= 0 && static_cast<std::size_t>(i) < count ? static_cast<double>(in[i]) : 0.0;
        }
        // Four outputs side by side, each with its own order of additions: the processor
        // overlaps the four chains.
        std::size_t m = 0;
        for (; m + 4 <= n_out; m += 4) {
            const double* c0 = chunk + m * f + k_max;
            const double* c1 = c0 + f;
            const double* c2 = c1 + f;
            const double* c3 = c2 + f;
            double a0 = taps[0] * c0[0];
            double a1 = taps[0] * c1[0];
            double a2 = taps[0] * c2[0];
            double a3 = taps[0] * c3[0];
            for (std::size_t k = 1; k <= k_max; ++k) {
                const auto back = -static_cast<std::ptrdiff_t>(k);
                a0 += taps[k] * (c0[back] + c0[k]);
                a1 += taps[k] * (c1[back] + c1[k]);
                a2 += taps[k] * (c2[back] + c2[k]);
                a3 += taps[k] * (c3[back] + c3[k]);
            }
            out[first + m] = static_cast<float>(a0);
            out[first + m + 1] = static_cast<float>(a1);
            out[first + m + 2] = static_cast<float>(a2);
            out[first + m + 3] = static_cast<float>(a3);
        }
        for (; m < n_out; ++m) {
            const double* c = chunk + m * f + k_max;
            double acc = taps[0] * c[0];
            for (std::size_t k = 1; k <= k_max; ++k) {
                acc += taps[k] * (c[-static_cast<std::ptrdiff_t>(k)] + c[k]);
            }
            out[first + m] = static_cast<float>(acc);
        }
    }
}

} // namespace

// Division rounds down: 44100 gives 5 and a rate of 8820 Hz, 192000 gives 24 and is held to 16.
int decimation_for_rate(std::int32_t fs) {
    const int factor = fs / DECIMATED_RATE_HZ;
    if (factor < 1) {
        return 1;
    }
    return factor > MAX_DECIMATION ? MAX_DECIMATION : factor;
}

void make_decimator(decimator& d, int factor) {
    d.factor = factor;
    d.half_len = factor > 1 ? 4 * factor : 0;
    const double cutoff = PASS_SHARE * 0.5 / factor; // cycles per input sample
    double sum = 0.0;
    double raw[4 * MAX_DECIMATION + 1];
    for (int k = 0; k <= d.half_len; ++k) {
        const double sinc = k == 0 ? 2.0 * cutoff : std::sin(2.0 * PI * cutoff * k) / (PI * k);
        // Blackman window over -half_len .. half_len.
        const double phase = PI * k / (d.half_len + 1);
        const double window = 0.42 + 0.5 * std::cos(phase) + 0.08 * std::cos(2.0 * phase);
        raw[k] = sinc * window;
        sum += k == 0 ? raw[k] : 2.0 * raw[k];
    }
    for (int k = 0; k <= d.half_len; ++k) {
        d.taps[k] = static_cast<float>(raw[k] / sum);
    }
}

std::size_t decimated_count(const decimator& d, std::size_t count) {
    const std::size_t f = static_cast<std::size_t>(d.factor);
    // Rounds up, since outputs sit at inputs 0, f, 2f and so on: 10 samples at factor 4 give 3, at
    // 0, 4 and 8.
    return (count + f - 1) / f;
}

void decimate(const decimator& d, const std::int16_t* in, std::size_t count, float* out) {
    decimate_samples(d, in, count, 0, decimated_count(d, count), out);
}

void decimate(const decimator& d, const float* in, std::size_t count, float* out) {
    decimate_samples(d, in, count, 0, decimated_count(d, count), out);
}

void decimate_part(const decimator& d, const std::int16_t* in, std::size_t count, std::size_t first,
                   std::size_t outputs, float* out) {
    decimate_samples(d, in, count, first, outputs, out);
}

void decimate_part(const decimator& d, const float* in, std::size_t count, std::size_t first,
                   std::size_t outputs, float* out) {
    decimate_samples(d, in, count, first, outputs, out);
}

} // namespace lorvenk::delay
