#pragma once

#include <string>

#include "outputs/delay_note.h"
#include "outputs/run_tags.h"
#include "run/measured_bands.h"

namespace lorvenk::outputs {

// One entry of the results file: the command line, the run's tags (with --tag only), the
// delay compensated (with -d only), the frame selection, one line per band listed and the
// separator.
std::string format_results_entry(int argc, const char* const* argv, bool active_frames_only,
                                 const run::measured_bands& bands, const delay_note& delay,
                                 const run_tag* tags = nullptr, int tag_count = 0);

} // namespace lorvenk::outputs
