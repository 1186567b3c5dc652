#pragma once

#include "analysis/analysis_params.h"
#include "analysis/band_table.h"

// Floor of a band's mean bin energy in one frame.
constexpr float ENERGY_FLOOR = 0.03f;

// Floored mean bin energy per band of one frame pair.
struct band_means {
    float ref[BAND_SLOTS];
    float proc[BAND_SLOTS];
    int bands_reached;
};

// Walks both packed spectra band by band from bin 1 upward. A bin whose frequency equals
// a band's upper edge belongs to that band; the walk ends before bin N/2 is passed, at the
// table's end or after the last slot.
void walk_bands(const float* ref_spectrum, const float* proc_spectrum,
                const analysis_params& params, const band_table& bands, band_means& means);

// How many bands the walk reaches; it depends only on the parameters and the table.
int reached_band_count(const analysis_params& params, const band_table& bands);

// The first band that the walk reaches but that receives no bin, with its two edges.
setup_fault find_empty_band(const analysis_params& params, const band_table& bands);
