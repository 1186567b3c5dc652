#pragma once

#include "analysis/analysis_params.h"
#include "analysis/band_table.h"
#include "analysis/band_walk.h"

// The bins each band takes, as walk_bands walks them. They depend on the parameters and
// the table alone, so a run finds them once.
struct band_bins {
    int first[BAND_SLOTS];
    int count[BAND_SLOTS];
    int bands_reached;
};

void find_band_bins(const analysis_params& params, const band_table& bands, band_bins& bins);

// walk_bands on two interleaved spectra (xy[2k] reference, xy[2k + 1] processed, n bins
// each): the same sums in the same order, with the bands' sums advanced side by side.
void walk_band_pair(const float* xy, int n, const band_bins& bins, band_means& means);
