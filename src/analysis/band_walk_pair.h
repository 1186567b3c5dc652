#pragma once

#include "analysis/band_geometry.h"
#include "analysis/band_walk.h"

// walk_bands on two interleaved spectra (xy[2k] reference, xy[2k + 1] processed, n bins
// each): the same sums in the same order, with the bands' sums advanced side by side.
void walk_band_pair(const float* xy, int n, const band_geometry& geometry, band_means& means);
