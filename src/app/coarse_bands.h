#pragma once

#include <cstdio>

#include "run/band_list.h"

namespace lorvenk::app {

// Bins the entry's analysis must give a band for its figure to be worth much.
constexpr int FEW_BINS = 4;

// Tells `out` of every band of a -b table that the entry's analysis gives fewer than FEW_BINS
// bins at `fs`, with the bins that -w gives it; with `wide_range` (-w given), that the
// wide-range figure covers the band. The table has passed the set-up's checks.
// `wide_resolution_hz`: the wide-range bins asked for, 0 for the default.
void warn_of_coarse_bands(std::FILE* out, float fs, const run::band_list& bands, bool wide_range,
                          double wide_resolution_hz);

} // namespace lorvenk::app
