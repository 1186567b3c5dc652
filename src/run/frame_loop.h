#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lorvenk/lorvenk.h"
#include "run/keep_going_check.h"
#include "run/run_input.h"

namespace lorvenk::run {

struct drift_follow;

// The largest frame of an accepted rate: 20 ms at 96000 Hz.
constexpr std::size_t MAX_FRAME_LEN = 1920;
// The frame pairs one run counts: the measurement's counters are 32-bit.
constexpr std::int64_t MAX_COUNTED_PAIRS = 2147483647;
// Frame pairs read per block: large reads, and few calls into the measurement.
constexpr std::size_t BLOCK_FRAMES = 128;

// One block of frame pairs on its way into the measurement: too large for the stack, one per
// run. 16-bit signals go to the measurement as their items; when either signal comes as
// floats, both go as floats.
struct frame_block {
    std::int16_t ref_items[BLOCK_FRAMES * MAX_FRAME_LEN];
    std::int16_t proc_items[BLOCK_FRAMES * MAX_FRAME_LEN];
    float ref[BLOCK_FRAMES * MAX_FRAME_LEN];
    float proc[BLOCK_FRAMES * MAX_FRAME_LEN];
    std::int16_t flags[BLOCK_FRAMES];
};

// The signals, opened; the flags, not yet read.
struct frame_sources {
    input_reader* reference;
    input_reader* processed;
    input_reader* flags;             // nullptr: every frame is active
    std::FILE* progress;             // receives the frame counter; nullptr: no counter
    lorvenk_frame_callback on_frame; // told of every pair after its counter; nullptr: nobody
    void* on_frame_context;
    keep_going_check* check; // asked between blocks; nullptr: the loop goes to its end
    // Without a check, where the files allow it, the measurement's threads read the frames
    // themselves (see feed_signals_by_place).
    bool by_place = false;
    // The samples both signals hold after the last whole pair go to the measurement too: its
    // pair never completes, so only the wide-range analysis uses them.
    bool feed_tail = false;
    // The pairs fed at most: a pair past them ends the loop with too_many_pairs.
    std::int64_t max_pairs = MAX_COUNTED_PAIRS;
    // A delay that drifts: the processed frames are read along it (see drift_follow.h), in
    // this loop, not by place. nullptr: the processed signal is read as it comes.
    drift_follow* follow = nullptr;
};

enum class loop_status {
    complete,
    missing_flag,
    reference_read_error,
    processed_read_error,
    flag_read_error,
    out_of_memory,
    not_accepted,   // the measurement refused samples (a float that is not finite)
    stopped,        // the run's check said stop
    too_many_pairs, // the signals hold more pairs than the run counts: nothing past them fed
};

// Reads both signals in blocks of frame pairs until either ends and feeds every whole pair,
// with its flag, to `m`. A trailing partial frame is fed only with `feed_tail`, as far as both
// signals reach, once both have been read to their end without a fault. The streams fail or end in
// the order of a pair-by-pair walk: reference frame, processed frame, flag, next reference
// frame. A pair's counter shows as the measurement adds the pair to its totals, and every
// pair fed is added before this returns; the counter of a pair whose flag is missing or
// unreadable shows too, last. The measurement's frame callback is replaced while this runs
// and cleared when it returns.
loop_status feed_signals(lorvenk_measurement* m, frame_sources& sources, frame_block& block);

} // namespace lorvenk::run
