#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "run/measured_bands.h"

using namespace lorvenk::run;

// Bands with hand-set totals (reference, processed) for the first totals.size() bands, their
// figures worked out as the measurement works them out, and `upper_edges` for every band
// reached. The further figures hold the precise ratio of the same totals, no levels (NAN)
// and no floor frames.
measured_bands bands_of_totals(const std::vector<std::pair<float, float>>& totals,
                               const std::vector<float>& upper_edges, std::int32_t frames_read = 0,
                               std::int32_t frames_analysed = 0);
