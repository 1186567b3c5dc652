#pragma once

namespace lorvenk::analysis {

// The periodic 4-term Blackman-Harris window of `len` coefficients (sidelobes at -92 dB):
// w[n] = 0.35875 - 0.48829 cos(2 pi n / len) + 0.14128 cos(4 pi n / len)
//        - 0.01168 cos(6 pi n / len), for n = 0 ... len - 1.
void make_blackman_harris_window(float* window, int len);

} // namespace lorvenk::analysis
