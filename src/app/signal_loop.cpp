#include "app/signal_loop.h"

#include <cstdint>

#include "app/frame_counter.h"
#include "app/placed_feed.h"

namespace {

// The largest frame of an accepted rate: 20 ms at 96000 Hz.
constexpr std::size_t MAX_FRAME_LEN = 1920;
// Frame pairs read per block: large reads, and few calls into the measurement.
constexpr std::size_t BLOCK_FRAMES = 128;

// Raw signals go to the measurement as their 16-bit items; when either signal comes as
// floats, both go as floats.
struct signal_block {
    std::int16_t ref_items[BLOCK_FRAMES * MAX_FRAME_LEN];
    std::int16_t proc_items[BLOCK_FRAMES * MAX_FRAME_LEN];
    float ref[BLOCK_FRAMES * MAX_FRAME_LEN];
    float proc[BLOCK_FRAMES * MAX_FRAME_LEN];
    std::int16_t flags[BLOCK_FRAMES];
};

// One run reads through one block at a time; it is too large for the stack.
signal_block block;

// Whether a signal's frames come as floats: an audio file's, and a raw signal's while the
// samples read ahead for the delay estimate are handed out again.
bool comes_as_floats(const signal_reader& reader) {
    return reader.is_audio || reader.replay_left > 0;
}

// Reads up to `frames` whole frames of `len` samples: a raw signal's straight from its stream
// into `items` (and on into `floats` when `as_floats`), any other through the signal reader
// into `floats`.
std::size_t read_frames(signal_reader& reader, std::int16_t* items, float* floats, bool as_floats,
                        std::size_t len, std::size_t frames, read_status& status) {
    if (!comes_as_floats(reader)) {
        const std::size_t got = read_item_groups(reader.raw, items, len, frames, status);
        if (as_floats) {
            for (std::size_t n = 0; n < got * len; ++n) {
                floats[n] = items[n];
            }
        }
        return got;
    }
    status = read_status::ok;
    for (std::size_t f = 0; f < frames; ++f) {
        status = read_signal(reader, floats + f * len, len);
        if (status != read_status::ok) {
            return f;
        }
    }
    return frames;
}

void on_pair(void* context, const lorvenk_frame* frame) {
    const signal_sources& sources = *static_cast<const signal_sources*>(context);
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

loop_status feed_signals(lorvenk_measurement* m, signal_sources& sources) {
    if (prime_signal_reader(*sources.reference) == read_status::error) {
        return loop_status::reference_read_error;
    }
    if (prime_signal_reader(*sources.processed) == read_status::error) {
        return loop_status::processed_read_error;
    }
    if (sources.flags != nullptr && prime_sample_reader(*sources.flags) == read_status::error) {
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
            pairs = read_item_groups(*sources.flags, block.flags, 1, procs, flag_got);
            if (lorvenk_feed_flags(m, block.flags, pairs) != LORVENK_OK) {
                return settle(m, loop_status::out_of_memory);  // the flags found no room
            }
        }
        // Every pair here has its flag queued: the feed completes them without a fault.
        if (as_floats) {
            lorvenk_feed_float(m, block.ref, block.proc, pairs * len);
        } else {
            lorvenk_feed(m, block.ref_items, block.proc_items, pairs * len);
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
