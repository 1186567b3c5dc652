#pragma once

#include <cstdio>

#include "lorvenk/lorvenk.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"

// The signals, opened; the flags, not yet read.
struct signal_sources {
    signal_reader* reference;
    signal_reader* processed;
    sample_reader* flags;  // nullptr: every frame is active
    std::FILE* progress;   // receives the frame counter; nullptr: no counter
};

enum class loop_status {
    complete,
    missing_flag,
    reference_read_error,
    processed_read_error,
    flag_read_error,
};

// Reads both signals in frame pairs until either ends and feeds every whole pair, with its
// flag, to `m`. A trailing partial frame is never fed. Each pair's counter is shown before
// its flag is read, so the counter of the pair whose flag is missing stays on the console.
loop_status feed_signals(lorvenk_measurement* m, signal_sources& sources);
