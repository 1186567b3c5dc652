#pragma once

#include <cstdint>

namespace lorvenk::analysis {

// In-place radix-2 real-valued FFT of n = 2^m single-precision values (1 <= m <= 11), one
// signal at a time, with the measurement's twiddle table. Leaves the unscaled spectrum
// packed: x[0] = Re X[0], x[k] = Re X[k] for 1 <= k <= n/2, x[n - k] = Im X[k] for
// 1 <= k < n/2. The oracle between the literal transform and the paired one that the
// measurement runs.
void real_fft(float* x, std::int16_t n, std::int16_t m);

} // namespace lorvenk::analysis
