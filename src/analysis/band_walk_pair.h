#pragma once

#include "analysis/band_geometry.h"
#include "analysis/band_walk.h"

namespace lorvenk::analysis {

// Sums two interleaved packed spectra (xy[2k] reference, xy[2k + 1] processed, n points
// each) over the bins of every band reached, bin after bin, with the bands' sums advanced
// side by side.
void walk_band_pair(const float* xy, int n, const band_geometry& geometry, band_means& means);

} // namespace lorvenk::analysis
