#pragma once

#include <string>

#include "run/measured_bands.h"

namespace lorvenk::app {

// Where the two signals differ in length by more than one frame, a note of a line: both
// lengths and the frames read, those of the shorter signal. Empty otherwise.
std::string different_lengths_note(const run::measured_bands& bands, float fs);

} // namespace lorvenk::app
