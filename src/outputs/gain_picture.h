#pragma once

#include <cstdio>
#include <string>

#include "outputs/gain_series.h"
#include "outputs/picture_layout.h"
#include "outputs/run_record.h"
#include "run/measured_bands.h"

namespace lorvenk::outputs {

// One self-contained SVG document: a header naming the run (files, flag file, rate, frames,
// band edges, tool version; nothing that changes from one run of the same command to the
// next), the final gain per band, the gain per band over time with inactive frames shaded,
// and a legend. Bands whose reference sat at the floor in more than half of the analysed
// frames are hatched and say so.
std::string format_gain_picture(const run_record& run, const gain_series& series,
                                const run::measured_bands& bands);

// Writes `svg` to `file` (opened for writing) at its position and closes it. When a write
// fails, a regular file is cut back to the size it had before, rather than left holding a
// partial picture. False on any failure.
bool write_picture_and_close(std::FILE* file, const std::string& svg);

} // namespace lorvenk::outputs
