#include "run/frame_loop.h"

#include <cstdint>

#include "run/frame_counter.h"
#include "run/placed_feed.h"

namespace {

void on_pair(void* context, const lorvenk_frame* frame) {
    const frame_sources& sources = *static_cast<const frame_sources*>(context);
    if (sources.progress != nullptr) {
        write_frame_counter(sources.progress, frame->index);
    }
    if (sources.on_frame != nullptr) {
        sources.on_frame(sources.on_frame_context, frame);
    }
}

// Makes the measurement add every pair fed, so that their counters are out, and lets go of
// the callback, whose context is the caller's.
loop_status settle(lorvenk_measurement* m, loop_status status) {
    lorvenk_set_frame_callback(m, nullptr, nullptr);
    return status;
}

} // namespace

loop_status feed_signals(lorvenk_measurement* m, frame_sources& sources, frame_block& block) {
    if (prime_signal_input(*sources.reference) == read_status::error) {
        return loop_status::reference_read_error;
    }
    if (prime_signal_input(*sources.processed) == read_status::error) {
        return loop_status::processed_read_error;
    }
    if (sources.flags != nullptr && sources.flags->flags != nullptr &&
        prime_sample_reader(*sources.flags->flags) == read_status::error) {
        return loop_status::flag_read_error;
    }
    const auto len = static_cast<std::size_t>(lorvenk_frame_length(m));
    if (len == 0 || len > MAX_FRAME_LEN) {
        return loop_status::complete;
    }
    if (sources.progress != nullptr || sources.on_frame != nullptr) {
        lorvenk_set_frame_callback(m, on_pair, &sources);
    }
    loop_status placed = loop_status::complete;
    if (sources.by_place && feed_signals_by_place(m, sources, placed)) {
        return settle(m, placed);
    }
    for (;;) {
        if (sources.check != nullptr && !run_goes_on(*sources.check)) {
            return settle(m, loop_status::stopped);
        }
        const bool as_floats =
            comes_as_floats(*sources.reference) || comes_as_floats(*sources.processed);
        // Each stream is asked only for the frames that a pair-by-pair walk would still
        // read from it, so the first stream to fail or end is the one it would meet first.
        read_status ref_got = read_status::ok;
        read_status proc_got = read_status::ok;
        read_status flag_got = read_status::ok;
        const std::size_t refs = read_frames(*sources.reference, block.ref_items, block.ref,
                                             as_floats, len, BLOCK_FRAMES, ref_got);
        const std::size_t procs = refs == 0
                                      ? 0
                                      : read_frames(*sources.processed, block.proc_items,
                                                    block.proc, as_floats, len, refs, proc_got);
        std::size_t pairs = procs;
        if (sources.flags != nullptr && procs > 0) {
            pairs = read_flags(*sources.flags, block.flags, procs, flag_got);
            if (lorvenk_feed_flags(m, block.flags, pairs) != LORVENK_OK) {
                return settle(m, loop_status::out_of_memory);  // the flags found no room
            }
        }
        // Every pair here has its flag queued: the feed completes them without a fault.
        const lorvenk_error fed =
            as_floats ? lorvenk_feed_float(m, block.ref, block.proc, pairs * len)
                      : lorvenk_feed(m, block.ref_items, block.proc_items, pairs * len);
        if (fed != LORVENK_OK) {
            return settle(m, fed == LORVENK_ERROR_OUT_OF_MEMORY ? loop_status::out_of_memory
                                                                : loop_status::not_accepted);
        }

        if (pairs < procs) {
            settle(m, loop_status::complete);
            std::int32_t told = 0;
            std::int32_t analysed = 0;
            lorvenk_get_frames(m, &told, &analysed);
            if (sources.progress != nullptr) {
                write_frame_counter(sources.progress, told); // the pair whose flag is not there
            }
            return flag_got == read_status::error ? loop_status::flag_read_error
                                                  : loop_status::missing_flag;
        }
        if (procs < refs) {
            return settle(m, proc_got == read_status::error ? loop_status::processed_read_error
                                                            : loop_status::complete);
        }
        if (refs < BLOCK_FRAMES) {
            return settle(m, ref_got == read_status::error ? loop_status::reference_read_error
                                                           : loop_status::complete);
        }
    }
}
