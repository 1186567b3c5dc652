#pragma once

#include <cstdint>

#include "analysis/simd_path.h"

using namespace lorvenk::analysis;

namespace lorvenk::analysis {

// The paired transform from the start: the two interleaved signals permuted and put through
// the length-2 butterflies one lane at a time, then the measurement's passes on `path`. The
// measurement does those first steps while it loads a pair; this is the plain form its
// loader must equal.
void real_fft_pair(float* xy, std::int16_t n, std::int16_t m, simd_path path);

} // namespace lorvenk::analysis
