#pragma once

#include "analysis/analysis_params.h"
#include "analysis/band_table.h"
#include "analysis/band_walk.h"

using namespace lorvenk::analysis;

namespace lorvenk::analysis {

// The band walk exactly as its algorithm is written: the running bin frequency compared with
// each band's edge while the sums are taken. Slow and plain; it is the oracle that the stored
// geometry and the walks over it must equal.
void walk_bands_literal(const float* ref_spectrum, const float* proc_spectrum,
                        const analysis_params& params, const band_table& bands, band_means& means);

} // namespace lorvenk::analysis
