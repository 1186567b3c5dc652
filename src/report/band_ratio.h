#pragma once

#include "analysis/band_table.h"
#include "analysis/frame_loop.h"

// Added to the ratio before the logarithm, so a ratio of 0 stays finite.
constexpr double RATIO_BIAS = 0.00001;

struct band_ratio {
    int band;
    float lower_hz;
    float upper_hz;
    float ratio;          // processed / reference, in single precision
    double gain_db;
    double change_percent;
};

// Number of bands listed: the walk over the totals stops at the first reference total of 0.
int listed_band_count(const band_totals& totals);

band_ratio ratio_of_band(const band_totals& totals, const band_table& bands, int band);
