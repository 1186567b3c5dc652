#pragma once

#include "lorvenk/lorvenk.h"
#include "run/frame_loop.h"

namespace lorvenk::run {

// Feeds the signals, from where their readers stand, through the measurement's threads, each
// of which reads its own blocks of frame pairs: where both signals (and the flags) are files
// whose frames lie at known places (see place_signal) and no check is to be asked between
// blocks. Every stream fails or ends where and as feed_signals has it, with the same
// counters, and the fault of an audio file is left in its reader for the message. False,
// with nothing read, where the inputs cannot be read so.
bool feed_signals_by_place(lorvenk_measurement* m, frame_sources& sources, loop_status& status);

} // namespace lorvenk::run
