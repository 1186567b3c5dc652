#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvenk::run {

// A signal's value between its samples, by band-limited interpolation: the samples within
// RESAMPLER_HALF_TAPS on either side, weighted by a Kaiser-windowed sinc whose zeros fall on
// the samples (a place on a sample gives that sample). The kernel is tabulated at
// RESAMPLER_PHASES places between two samples and read between them linearly, in double: its
// error stays far below a 16-bit step. Components up to 0.95 of the half rate come through
// within 0.002 dB, at any place between two samples.
constexpr int RESAMPLER_HALF_TAPS = 64;
constexpr int RESAMPLER_PHASES = 1024;

// The table (RESAMPLER_PHASES rows of 2 * RESAMPLER_HALF_TAPS taps and their changes to the
// next row), made once for the process, on first use.
const std::vector<double>& resampler_kernel();

// The value at `place` (in samples of `x`, which holds samples `first` to `first + count`;
// samples outside them are 0).
double resampled_at(const std::vector<double>& kernel, const double* x, std::int64_t first,
                    std::size_t count, double place);

} // namespace lorvenk::run
