#pragma once

#include "analysis/band_geometry.h"
#include "analysis/band_table.h"
#include "lorvenk/lorvenk.h"

namespace lorvenk::analysis {

// Floor of a band's mean bin energy in one frame.
constexpr float ENERGY_FLOOR = LORVENK_ENERGY_FLOOR;

// Floored mean bin energy per band of one frame pair, and the band's share of the frame's
// energy by Parseval's relation.
struct band_means {
    float ref[BAND_SLOTS];
    float proc[BAND_SLOTS];
    // Sum of |X_k|^2 over the band's bins in double precision, bin N/2 at half weight (it has
    // no mirror image, while every other bin stands for itself and its mirror). This is not
    // the float sum the means are taken from, which counts bin N/2 twice.
    double ref_power[BAND_SLOTS];
    double proc_power[BAND_SLOTS];
    int bands_reached;
};

// A band's floored mean: its sum over its bins, divided by their count. Inline: the walks
// keep their band sums in registers across it.
inline float floored_mean(float sum, int count) {
    const float mean = static_cast<float>(static_cast<double>(sum) / count);
    return mean < ENERGY_FLOOR ? ENERGY_FLOOR : mean;
}

// Takes back the surplus of bin N/2 (value `middle`) from the power of a band that ends
// there: the walk adds middle^2 twice, its Parseval weight is half of one.
double parseval_power(double walked, float middle, int n, int first_bin, int bin_count);

} // namespace lorvenk::analysis
