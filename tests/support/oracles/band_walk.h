#pragma once

#include "analysis/band_geometry.h"
#include "analysis/band_walk.h"

using namespace lorvenk::analysis;

namespace lorvenk::analysis {

// The band walk on two separate packed spectra (n points each), one bin after the other: the
// oracle for the walk the measurement runs on interleaved spectra (walk_band_pair).
void walk_bands(const float* ref_spectrum, const float* proc_spectrum, int n,
                const band_geometry& geometry, band_means& means);

} // namespace lorvenk::analysis
