#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvenk::delay {

// How nearly a pair of signals matches at some lag away from the delay as well as at the
// delay: a signal that repeats itself (a tone, a pulse train, a loop) matches equally well
// one period on, however the correlation is weighted. Measured on the plain correlation,
// normalised by the energy both signals hold where they overlap at each lag, so that a lag
// that overlaps less is not favoured by holding less.

// The running energy of a signal: energy[i] holds the sum of squares of its first i samples.
void running_energy(const float* x, std::size_t count, std::vector<float>& energy);

struct repetition_found {
    float at_delay; // the normalised plain correlation at the delay: 1 for an exact copy
    float share;    // the highest one away from it, over that
};

// The highest normalised plain correlation at a lag more than `guard` from `lag`, over the
// highest within `guard` of it: about 1 for a signal that repeats within the range, well
// below for one that does not. `corr` is circular as in lag_peak.h; only lags at which the overlap
// holds at least half of each signal's energy (in the geometric mean) are weighed as rivals.
repetition_found repetition_share(const float* corr, std::size_t size, std::int32_t lowest,
                                  std::int32_t highest, std::int32_t lag, std::int32_t guard,
                                  const std::vector<float>& ref_energy,
                                  const std::vector<float>& proc_energy);

} // namespace lorvenk::delay
