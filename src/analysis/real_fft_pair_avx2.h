#pragma once

namespace lorvenk::analysis {

// Passes first_pass .. m-1 of real_fft_pair with AVX2, four butterflies of a block at a
// time. Call it only where simd_path_available(simd_path::avx2) holds.
void pair_passes_avx2(float* xy, int n, int m, int first_pass);

} // namespace lorvenk::analysis
