#pragma once

#include "delay/delay_estimate.h"
#include "lorvenk/lorvenk.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"
#include "run/run_fault.h"

namespace lorvenk::run {

// Every status that the readers, the library and the delay estimate give, as the fault of
// a run. Each status type is mapped here and nowhere else.

// A signal as open_signal_reader left it: NO_FAULT when it opened, else why it is refused.
// `fs` and `channel` are the run's, which the messages name.
run_fault opened_signal_fault(const readers::audio_open_result& opened, const char* path, float fs,
                              int channel);

// The fault of a signal whose read failed: what its audio file was refused for (damaged
// data, a sample that is not finite), else `read_error` naming `path`. `reader` may be
// nullptr: a signal in memory.
run_fault signal_read_fault(const readers::signal_reader* reader, fault read_error,
                            const char* path);

// A flag file that starts as an audio file would be read as flags, its header and all: the
// fault that refuses it, naming the container, or NO_FAULT. `reader` is primed.
run_fault flag_file_fault(const readers::sample_reader& reader, const char* path);

// The fault of a measurement that could not be created.
run_fault band_table_fault(const lorvenk_fault& f);

// The fault of a delay estimate that found none, naming both signals; NO_FAULT when it found
// one.
run_fault delay_fault(delay::delay_outcome outcome, const char* reference_name,
                      const char* processed_name);

} // namespace lorvenk::run
