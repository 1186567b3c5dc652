#pragma once

namespace lorvenk::analysis {

// The wide frames' window: the periodic 7-term Blackman-Harris window of `len` coefficients,
// w[n] = sum over t = 0 .. 6 of (-1)^t a_t cos(2 pi t n / len), n = 0 ... len - 1, with the
// coefficients a_t of WIDE_WINDOW_TERMS below. Its sidelobes lie below -180 dB (below -150 dB
// once its coefficients are floats), its main lobe reaches 7 bins to either side, and its
// square summed over frames every len / 8 samples is the same at every sample within 0.005 dB.
constexpr int WIDE_WINDOW_TERMS = 7;

// a_0 .. a_6.
void wide_window_terms(double* terms);

void make_wide_window(float* window, int len);

} // namespace lorvenk::analysis
