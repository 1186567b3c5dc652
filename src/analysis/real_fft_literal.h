#pragma once

#include <cstdint>

namespace lorvenk::analysis {

// The transform exactly as its algorithm is written: cos and sin at every butterfly,
// the angle advanced by repeated single-precision addition. Slow; it is the oracle that
// the table-driven real_fft must equal bit for bit.
void real_fft_literal(float* x, std::int16_t n, std::int16_t m);

} // namespace lorvenk::analysis
