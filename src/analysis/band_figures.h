#pragma once

#include "analysis/band_table.h"

namespace lorvenk::analysis {

// Added to the ratio before the logarithm, so a ratio of 0 stays finite.
constexpr double RATIO_BIAS = 0.00001;

// One band's figures as the results entry prints them.
struct band_figures {
    float ratio; // processed / reference, in single precision
    double gain_db;
    double change_percent;
};

band_figures figures_of(float ref_total, float proc_total);

// The lower edge of band `band`: 0 Hz for the first, else the previous band's upper edge.
float lower_edge_of(const band_table& bands, int band);

} // namespace lorvenk::analysis
