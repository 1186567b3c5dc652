#pragma once

#include "analysis/simd_path.h"

namespace lorvenk::analysis {

// The transform of two interleaved signals at once: xy[2t] is the first signal's value t and
// xy[2t + 1] the second's, 2n floats in all. Each signal ends exactly as the transform leaves
// it alone, on every path.

// Passes first_pass .. m-1 of the transform (pass p has quarter 2^(p-1)), for callers that
// permute the values and run the first steps as they load them (pair_loader). first_pass 1
// follows the length-2 butterflies.
void real_fft_pair_passes(float* xy, int n, int m, int first_pass, simd_path path);

// Position t of the bit-reversal permutation of n = 2^m values (t < n).
int bit_reversed(int t, int m);

} // namespace lorvenk::analysis
