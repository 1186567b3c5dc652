#pragma once

#include <cstddef>
#include <cstdint>

namespace lorvenk::delay {

// The wide search runs on a copy of each signal at about 8 kHz: speech keeps enough of its
// structure there, and the correlation is a fraction of the size.
constexpr std::int32_t DECIMATED_RATE_HZ = 8000;
constexpr int MAX_DECIMATION = 16;

// A linear-phase low-pass, 4 * factor taps either side of the centre, cut just below the
// decimated rate's half: both signals go through the same symmetric filter, so their relative
// timing is kept exactly.
struct decimator {
    int factor;
    int half_len;
    float taps[4 * MAX_DECIMATION + 1]; // taps[k] weighs the samples k either side
};

// The factor for `fs` (1: the search runs at the full rate).
int decimation_for_rate(std::int32_t fs);

void make_decimator(decimator& d, int factor);

// Samples that decimate writes for `count` input samples.
std::size_t decimated_count(const decimator& d, std::size_t count);

// out[m] is the filtered signal at input sample m * factor; samples before the first and
// after the last count as 0.
void decimate(const decimator& d, const std::int16_t* in, std::size_t count, float* out);
void decimate(const decimator& d, const float* in, std::size_t count, float* out);

// The same for out[first] to out[first + outputs - 1] alone: a signal decimated in parts, in
// any order, gives the very samples of one call.
void decimate_part(const decimator& d, const std::int16_t* in, std::size_t count, std::size_t first,
                   std::size_t outputs, float* out);
void decimate_part(const decimator& d, const float* in, std::size_t count, std::size_t first,
                   std::size_t outputs, float* out);

} // namespace lorvenk::delay
