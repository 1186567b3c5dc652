#pragma once

#include "analysis/analysis_params.h"

namespace lorvenk::analysis {

// Twiddles of every pass up to MAX_FFT_LEN points. A pass of quarter q keeps its
// twiddles j = 1 .. q-1 at index q + j. The angle restarts at e in every block and e
// depends on the span alone, so one table serves every length and every call.
// The paired forms hold each value widened to double, twice in a row (one per lane).
struct twiddle_table {
    float cos_of[MAX_FFT_LEN / 2];
    float sin_of[MAX_FFT_LEN / 2];
    alignas(32) double cos_pair[MAX_FFT_LEN];
    alignas(32) double sin_pair[MAX_FFT_LEN];
};

const twiddle_table& twiddles();

} // namespace lorvenk::analysis
