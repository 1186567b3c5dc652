#pragma once

#include <cstdio>

#include "lorvenk/lorvenk.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"

// The signals, opened; the flags, not yet read.
struct signal_sources {
    signal_reader* reference;
    signal_reader* processed;
    sample_reader* flags;            // nullptr: every frame is active
    std::FILE* progress;             // receives the frame counter; nullptr: no counter
    lorvenk_frame_callback on_frame; // told of every pair after its counter; nullptr: nobody
    void* on_frame_context;
    // Where the files allow it, the measurement's threads read the frames themselves.
    bool by_place;
};

enum class loop_status {
    complete,
    missing_flag,
    reference_read_error,
    processed_read_error,
    flag_read_error,
    out_of_memory,
};

// Reads both signals in blocks of frame pairs until either ends and feeds every whole pair,
// with its flag, to `m`. A trailing partial frame is never fed. The streams fail or end in
// the order of a pair-by-pair walk: reference frame, processed frame, flag, next reference
// frame. A pair's counter shows as the measurement adds the pair to its totals, and every
// pair fed is added before this returns; the counter of a pair whose flag is missing or
// unreadable shows too, last. The measurement's frame callback is replaced while this runs
// and cleared when it returns.
loop_status feed_signals(lorvenk_measurement* m, signal_sources& sources);
