#pragma once

#include "app/run_fault.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"

// The fault of a signal whose read failed: what its audio file was refused for (damaged
// data, a sample that is not finite), else `read_error` naming `path`. The message's detail
// lives in `reader`.
run_fault signal_read_fault(const signal_reader& reader, fault read_error, const char* path);

// A flag file that starts as an audio file would be read as flags, its header and all: the
// fault that refuses it, naming the container, or NO_FAULT. `reader` is primed.
run_fault flag_file_fault(const sample_reader& reader, const char* path);
