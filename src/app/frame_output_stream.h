#pragma once

#include <cstdio>

#include "app/run_setup.h"
#include "outputs/replaced_file.h"

namespace lorvenk::app {

// The stream the trace of -p is written to: `console` itself where the option names the
// console's file (`borrowed`: flush it, never close it), standard output as it stands for
// "-", a temporary file that replaces the target once the run has completed, or, where no
// file can be renamed over the target, the target itself, emptied now. nullptr when none
// can be opened.
std::FILE* open_trace_stream(output_slot& slot, const char* path, outputs::replaced_file& file,
                             std::FILE* console, bool& borrowed);

// The same for the picture of -g, except that the console's file is written through a
// descriptor of its own that shares the console's offset, so that the stream can be closed.
std::FILE* open_picture_stream(output_slot& slot, const char* path, outputs::replaced_file& file,
                               std::FILE* console);

} // namespace lorvenk::app
