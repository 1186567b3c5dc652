#pragma once

#include <cstdio>

#include "run/measured_bands.h"

namespace lorvenk::app {

// Where the two signals differ in length by more than one frame, a note on `out`: both
// lengths and the frames measured, those of the shorter signal. Nothing otherwise.
void note_different_lengths(std::FILE* out, const run::measured_bands& bands, float fs);

} // namespace lorvenk::app
