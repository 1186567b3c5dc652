#include "run/frame_loop.h"

#include <cstdint>

#include "run/drift_follow.h"
#include "run/frame_counter.h"
#include "run/placed_feed.h"

using namespace lorvenk::readers;

namespace lorvenk::run {

namespace {

std::size_t read_processed_frames(frame_sources& sources, std::int16_t* items, float* floats,
                                  bool as_floats, std::size_t len, std::size_t frames,
                                  read_status& status, std::size_t* tail) {
    if (sources.follow != nullptr) {
        return read_followed_frames(*sources.follow, *sources.processed, floats, len, frames,
                                    status, tail);
    }
    return read_frames(*sources.processed, items, floats, as_floats, len, frames, status, tail);
}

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

// Feeds `count` samples of both signals from `offset` in the block.
loop_status feed_block(lorvenk_measurement* m, const frame_block& block, std::size_t offset,
                       std::size_t count, bool as_floats) {
    const lorvenk_error fed =
        as_floats ? lorvenk_feed_float(m, block.ref + offset, block.proc + offset, count)
                  : lorvenk_feed(m, block.ref_items + offset, block.proc_items + offset, count);
    if (fed == LORVENK_OK) {
        return loop_status::complete;
    }
    return fed == LORVENK_ERROR_OUT_OF_MEMORY     ? loop_status::out_of_memory
           : fed == LORVENK_ERROR_TOO_MANY_FRAMES ? loop_status::too_many_pairs
                                                  : loop_status::not_accepted;
}

// The reference ended `ref_tail` samples into the frame after `whole` pairs of the block: the
// processed signal's samples beside them, as many as it holds, go in with them.
loop_status feed_reference_tail(lorvenk_measurement* m, frame_sources& sources, frame_block& block,
                                std::size_t offset, std::size_t ref_tail, bool as_floats) {
    read_status got = read_status::ok;
    std::size_t proc_tail = 0;
    const std::size_t whole =
        read_processed_frames(sources, block.proc_items + offset, block.proc + offset, as_floats,
                              ref_tail, 1, got, &proc_tail);
    if (got == read_status::error) {
        return loop_status::processed_read_error;
    }
    const std::size_t count = whole == 1 ? ref_tail : proc_tail;
    return count > 0 ? feed_block(m, block, offset, count, as_floats) : loop_status::complete;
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
    if (sources.by_place && sources.follow == nullptr &&
        feed_signals_by_place(m, sources, placed)) {
        return settle(m, placed);
    }
    std::int64_t fed_pairs = 0;
    for (;;) {
        if (sources.check != nullptr && !run_goes_on(*sources.check)) {
            return settle(m, loop_status::stopped);
        }
        // A followed drift gives the processed signal between its samples.
        const bool as_floats = sources.follow != nullptr || comes_as_floats(*sources.reference) ||
                               comes_as_floats(*sources.processed);
        // Each stream is asked only for the frames that a pair-by-pair walk would still
        // read from it, so the first stream to fail or end is the one it would meet first.
        read_status ref_got = read_status::ok;
        read_status proc_got = read_status::ok;
        read_status flag_got = read_status::ok;
        std::size_t ref_tail = 0;
        std::size_t proc_tail = 0;
        std::size_t* const ref_tail_wanted = sources.feed_tail ? &ref_tail : nullptr;
        std::size_t* const proc_tail_wanted = sources.feed_tail ? &proc_tail : nullptr;
        const std::size_t refs =
            read_frames(*sources.reference, block.ref_items, block.ref, as_floats, len,
                        BLOCK_FRAMES, ref_got, ref_tail_wanted);
        const std::size_t procs =
            refs == 0 ? 0
                      : read_processed_frames(sources, block.proc_items, block.proc, as_floats, len,
                                              refs, proc_got, proc_tail_wanted);
        // A pair past the count ends the run before any of it is fed; the pairs before it
        // are, and a flag missing among them ends it first, as a pair-by-pair walk would.
        const bool too_many = static_cast<std::int64_t>(procs) > sources.max_pairs - fed_pairs;
        const std::size_t wanted =
            too_many ? static_cast<std::size_t>(sources.max_pairs - fed_pairs) : procs;
        std::size_t pairs = wanted;
        if (sources.flags != nullptr && wanted > 0) {
            pairs = read_flags(*sources.flags, block.flags, wanted, flag_got);
            if (lorvenk_feed_flags(m, block.flags, pairs) != LORVENK_OK) {
                return settle(m, loop_status::out_of_memory); // the flags found no room
            }
        }
        // Every pair here has its flag queued: the feed completes them without a fault.
        const loop_status fed = feed_block(m, block, 0, pairs * len, as_floats);
        if (fed != loop_status::complete) {
            return settle(m, fed);
        }
        fed_pairs += static_cast<std::int64_t>(pairs);

        if (pairs < wanted) {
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
        if (too_many) {
            return settle(m, loop_status::too_many_pairs);
        }
        if (procs < refs) {
            if (proc_got == read_status::error) {
                return settle(m, loop_status::processed_read_error);
            }
            // The processed signal ended first: its tail pairs with the reference's frame.
            return settle(m, proc_tail > 0 ? feed_block(m, block, procs * len, proc_tail, as_floats)
                                           : loop_status::complete);
        }
        if (refs < BLOCK_FRAMES) {
            if (ref_got == read_status::error) {
                return settle(m, loop_status::reference_read_error);
            }
            return settle(m, ref_tail > 0 ? feed_reference_tail(m, sources, block, refs * len,
                                                                ref_tail, as_floats)
                                          : loop_status::complete);
        }
    }
}

} // namespace lorvenk::run
