#pragma once

#include <cmath>

#include "analysis/band_table.h"

namespace lorvenk::analysis {

// A frame's band power in dB of a full-scale sine's; NAN for a band without any energy: there
// is no level to give.
inline double level_dbfs(double power, double scale) {
    return power > 0.0 ? 10.0 * std::log10(power * scale) : static_cast<double>(NAN);
}

// The levels of one frame pair's bands, for the frame callback.
struct frame_levels {
    double ref_dbfs[BAND_SLOTS];
    double proc_dbfs[BAND_SLOTS];
};

} // namespace lorvenk::analysis
