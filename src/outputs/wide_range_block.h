#pragma once

#include <string>

#include "run/measured_bands.h"

namespace lorvenk::outputs {

// The wide-range figures as the results entry holds them after its band lines, and the
// console before " Done.": a heading and one line per band listed. A figure that does not
// exist (no reference energy) reads "n/a", a cut to silence "-inf dB"; a line whose figure
// lies more than 1 dB from the entry analysis's precise figure says so. Empty without the
// wide-range analysis or without a band.
std::string format_wide_range_block(const run::measured_bands& bands);

} // namespace lorvenk::outputs
