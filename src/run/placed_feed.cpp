#include "run/placed_feed.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

#include "readers/placed_signal.h"
#include "run/frame_counter.h"

using namespace lorvenk::readers;

namespace lorvenk::run {

namespace {

// The signals by place, and the first place where one of them ends or fails: the threads
// read blocks in any order, and only the stop that comes first in frame order counts.
struct placed_pairs {
    placed_signal reference;
    placed_signal processed;
    placed_signal flags;
    bool with_flags;
    std::size_t frame_len;
    std::mutex lock;
    std::int64_t max_pairs; // the pairs the run counts: none past them is read
    std::int64_t stop_pair; // under the lock
    loop_status stop;
    placed_fault stop_fault; // the signal's, where one failed
};

void note_stop(placed_pairs& pairs, std::int64_t pair, loop_status stop,
               const placed_fault& fault) {
    const std::lock_guard<std::mutex> hold(pairs.lock);
    if (pair < pairs.stop_pair) {
        pairs.stop_pair = pair;
        pairs.stop = stop;
        pairs.stop_fault = fault;
    }
}

// Whether both signals hold a frame at pair `pair`; `scratch` has room for one.
template <typename sample>
bool pair_follows(placed_pairs& pairs, std::int64_t pair, sample* scratch) {
    placed_fault ignored;
    return read_placed_frames(pairs.reference, pair, 1, pairs.frame_len, scratch, ignored) == 1 &&
           read_placed_frames(pairs.processed, pair, 1, pairs.frame_len, scratch, ignored) == 1;
}

// A block of pairs as the tool's loop reads it: each stream is asked only for the frames
// that a pair-by-pair walk would still read from it, so that the first stream to fail or end
// is the one that walk would meet first.
template <typename sample>
std::size_t read_counted_pairs(placed_pairs& pairs, std::int64_t first, std::size_t count,
                               sample* reference, sample* processed, std::int16_t* flags) {
    placed_fault ref_fault;
    placed_fault proc_fault;
    placed_fault flag_fault;
    const std::size_t len = pairs.frame_len;
    const std::size_t refs =
        read_placed_frames(pairs.reference, first, count, len, reference, ref_fault);
    const std::size_t procs =
        refs == 0 ? 0
                  : read_placed_frames(pairs.processed, first, refs, len, processed, proc_fault);
    std::size_t whole = procs;
    if (pairs.with_flags && procs > 0) {
        whole = read_placed_frames(pairs.flags, first, procs, 1, flags, flag_fault);
    }
    const auto at = [first](std::size_t n) { return first + static_cast<std::int64_t>(n); };
    if (whole < procs) {
        note_stop(pairs, at(whole),
                  flag_fault.status == read_status::error ? loop_status::flag_read_error
                                                          : loop_status::missing_flag,
                  flag_fault);
    } else if (procs < refs) {
        note_stop(pairs, at(procs),
                  proc_fault.status == read_status::error ? loop_status::processed_read_error
                                                          : loop_status::complete,
                  proc_fault);
    } else if (refs < count) {
        note_stop(pairs, at(refs),
                  ref_fault.status == read_status::error ? loop_status::reference_read_error
                                                         : loop_status::complete,
                  ref_fault);
    }
    return whole;
}

// The same, for the measurement's pair source, up to the pairs the run counts.
template <typename sample>
std::size_t read_pairs(void* context, std::int64_t first, std::size_t count, sample* reference,
                       sample* processed, std::int16_t* flags) {
    placed_pairs& pairs = *static_cast<placed_pairs*>(context);
    // Nothing past the pairs the run counts is read; a pair there ends the run.
    const std::size_t asked = first >= pairs.max_pairs ? 0
                              : static_cast<std::int64_t>(count) > pairs.max_pairs - first
                                  ? static_cast<std::size_t>(pairs.max_pairs - first)
                                  : count;
    const std::size_t whole = read_counted_pairs(pairs, first, asked, reference, processed, flags);
    if (whole == asked && asked < count &&
        pair_follows(pairs, pairs.max_pairs, reference + whole * pairs.frame_len)) {
        note_stop(pairs, pairs.max_pairs, loop_status::too_many_pairs, placed_fault{});
    }
    return whole;
}

// Leaves the fault of an audio file that failed in its reader, where its message looks.
void leave_fault(signal_reader& reader, const placed_fault& fault) {
    if (reader.is_audio) {
        reader.audio.fault = fault.fault;
        std::memcpy(reader.audio.reason, fault.reason, sizeof reader.audio.reason);
    }
}

// A file input's signal reader, placed.
bool place_input(const input_reader* in, placed_signal& placed) {
    return in != nullptr && is_file_input(*in) && in->signal != nullptr &&
           place_signal(*in->signal, placed);
}

} // namespace

bool feed_signals_by_place(lorvenk_measurement* m, frame_sources& sources, loop_status& status) {
    placed_pairs pairs{};
    pairs.with_flags = sources.flags != nullptr;
    if (sources.check != nullptr || !place_input(sources.reference, pairs.reference) ||
        !place_input(sources.processed, pairs.processed) ||
        (pairs.with_flags && (!is_file_input(*sources.flags) || sources.flags->flags == nullptr ||
                              !place_flags(*sources.flags->flags, pairs.flags)))) {
        return false;
    }
    pairs.frame_len = static_cast<std::size_t>(lorvenk_frame_length(m));
    pairs.max_pairs = sources.max_pairs;
    pairs.stop_pair = std::numeric_limits<std::int64_t>::max();
    pairs.stop = loop_status::complete;
    lorvenk_pair_source source{nullptr, nullptr, &pairs};
    if (placed_as_items(pairs.reference) && placed_as_items(pairs.processed)) {
        source.read = read_pairs<std::int16_t>;
    } else {
        source.read_float = read_pairs<float>;
    }
    if (lorvenk_feed_pairs(m, &source) == LORVENK_ERROR_OUT_OF_MEMORY) {
        status = loop_status::out_of_memory;
        return true;
    }
    status = pairs.stop;
    if (status == loop_status::reference_read_error) {
        leave_fault(*sources.reference->signal, pairs.stop_fault);
    } else if (status == loop_status::processed_read_error) {
        leave_fault(*sources.processed->signal, pairs.stop_fault);
    } else if (status == loop_status::missing_flag || status == loop_status::flag_read_error) {
        std::int32_t told = 0;
        std::int32_t analysed = 0;
        lorvenk_get_frames(m, &told, &analysed);
        if (sources.progress != nullptr) {
            write_frame_counter(sources.progress, told); // the pair whose flag is not there
        }
    }
    return true;
}

} // namespace lorvenk::run
