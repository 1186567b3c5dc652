#pragma once

#include <cstdint>

// In-place radix-2 real-valued FFT of n = 2^m single-precision values (1 <= m <= 11).
// Leaves the unscaled spectrum packed: x[0] = Re X[0], x[k] = Re X[k] for 1 <= k <= n/2,
// x[n - k] = Im X[k] for 1 <= k < n/2.
void real_fft(float* x, std::int16_t n, std::int16_t m);
