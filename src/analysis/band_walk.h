#pragma once

#include "analysis/band_geometry.h"
#include "analysis/band_table.h"

// Floor of a band's mean bin energy in one frame.
constexpr float ENERGY_FLOOR = 0.03f;

// Floored mean bin energy per band of one frame pair.
struct band_means {
    float ref[BAND_SLOTS];
    float proc[BAND_SLOTS];
    int bands_reached;
};

// A band's floored mean: its sum over its bins, divided by their count.
float floored_mean(float sum, int count);

// Sums both packed spectra (n points each) over the bins of every band reached.
void walk_bands(const float* ref_spectrum, const float* proc_spectrum, int n,
                const band_geometry& geometry, band_means& means);
