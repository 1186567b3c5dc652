#pragma once

#include <cstdio>
#include <string>

#include "report/delay_note.h"
#include "report/measured_bands.h"

// One entry of the results file: the command line, the delay compensated (with -d only),
// the frame selection, one line per band listed and the separator.
std::string format_results_entry(int argc, const char* const* argv, bool active_frames_only,
                                 const measured_bands& bands, const delay_note& delay);

// Appends `text` to `file` (opened for appending) in one write under an exclusive lock,
// then closes the stream. False when the write or the close failed; what a failed write
// appended part-way is cut off again while the lock is held.
bool append_and_close(std::FILE* file, const std::string& text);
