#pragma once

#include <cstdint>

#include "analysis/simd_path.h"

// Transforms two interleaved signals at once: xy[2t] is the first signal's value t and
// xy[2t + 1] the second's, 2n floats in all. Each signal ends exactly as real_fft leaves it
// alone, on every path.
void real_fft_pair(float* xy, std::int16_t n, std::int16_t m, simd_path path);

// The passes that follow the length-2 butterflies, for callers that permute and pair the
// values as they load them.
void real_fft_pair_passes(float* xy, int n, int m, simd_path path);

// Position t of the bit-reversal permutation of n = 2^m values (t < n).
int bit_reversed(int t, int m);
