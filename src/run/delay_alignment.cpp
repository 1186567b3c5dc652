#include "run/delay_alignment.h"

#include <new>

#include "analysis/measurement_facts.h"
#include "delay/delay_estimate.h"
#include "delay/shared_work.h"
#include "lorvenk/lorvenk.h"
#include "readers/placed_signal.h"
#include "run/fault_mapping.h"

using namespace lorvenk::readers;
using namespace lorvenk::delay;

namespace lorvenk::run {

namespace {

run_fault read_fault(const input_reader& in, fault kind, const char* path) {
    return signal_read_fault(in.signal, kind, path);
}

// A refused estimate names both signals: a file by its path as given, an array of the
// module's caller as what it stands for.
run_fault refusal(delay_outcome outcome, const aligned_pair& pair) {
    return delay_fault(
        outcome, is_file_input(*pair.reference) ? pair.reference_path : "the reference array",
        is_file_input(*pair.processed) ? pair.processed_path : "the processed array");
}

// The estimate's outcome: the delay found, or the refusal that names both signals.
run_fault told(const delay_estimate& e, const aligned_pair& pair, found_delay& found) {
    if (e.outcome == delay_outcome::found) {
        found.samples = e.lag;
        found.confidence = e.confidence;
        found.drift_ppm = e.drift_ppm;
        found.drift_samples = e.drift_samples;
    }
    return refusal(e.outcome, pair);
}

// The first `count` samples of a file whose 16-bit samples lie at known places, read by
// place as they are into `into`, its reader left where it stands: the frames read them again
// from the file, and nothing need be held for them. False for any other input (a pipe, an
// array, another coding) and where the read stops at a fault, which the reader then meets
// itself.
bool look_ahead_by_place(const input_reader& in, std::size_t count,
                         std::vector<std::int16_t>& into) {
    placed_signal placed{};
    if (!is_file_input(in) || in.signal == nullptr || in.signal->replay_left > 0 ||
        !place_signal(*in.signal, placed) || placed.coding != sample_coding::int16) {
        return false;
    }
    try {
        into.resize(count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    placed_fault fault{};
    into.resize(read_placed_frames(placed, 0, count, 1, into.data(), fault));
    return fault.status != read_status::error;
}

run_fault estimate(const delay_option& delay, aligned_pair& pair, read_ahead& ahead,
                   found_delay& found) {
    // Every rate that passed the measurement's checks is a whole number of hertz.
    const auto fs = static_cast<std::int32_t>(pair.fs);
    const std::size_t examined = delay_examined_samples(fs);
    const int threads = pair.threads > 0 ? pair.threads : analysis::default_thread_count();
    // Each signal is read ahead in a thread of its own: both by place where they can be,
    // else both through their readers, which hand the samples out again.
    std::vector<std::int16_t> items[2];
    bool placed[2] = {false, false};
    try {
        share_work(2, threads, [&](std::size_t item, int) {
            placed[item] = look_ahead_by_place(item == 0 ? *pair.reference : *pair.processed,
                                               examined, items[item]);
        });
    } catch (const std::bad_alloc&) {
        placed[0] = placed[1] = false; // the readers read ahead instead, if memory allows
    }
    if (placed[0] && placed[1]) {
        const delay_estimate e = estimate_delay(items[0].data(), items[0].size(), items[1].data(),
                                                items[1].size(), fs, delay.range_ms, threads);
        return told(e, pair, found);
    }
    items[0] = {};
    items[1] = {};
    try {
        read_status read[2] = {read_status::ok, read_status::ok};
        share_work(2, threads, [&](std::size_t item, int) {
            read[item] = item == 0 ? look_ahead(*pair.reference, examined, ahead.reference)
                                   : look_ahead(*pair.processed, examined, ahead.processed);
        });
        if (read[0] == read_status::error) {
            return read_fault(*pair.reference, fault::read_reference, pair.reference_path);
        }
        if (read[1] == read_status::error) {
            return read_fault(*pair.processed, fault::read_processed, pair.processed_path);
        }
    } catch (const std::bad_alloc&) {
        return refusal(delay_outcome::out_of_memory, pair);
    }
    const delay_estimate e =
        estimate_delay(ahead.reference.data(), ahead.reference.size(), ahead.processed.data(),
                       ahead.processed.size(), fs, delay.range_ms, threads);
    return told(e, pair, found);
}

// Drops `count` samples a piece at a time, so that a long skip stops when the run does.
read_status skip_checked(input_reader& in, std::uint64_t count, keep_going_check* check) {
    constexpr std::uint64_t PIECE = 1 << 16;
    while (count > 0) {
        if (check != nullptr && !run_goes_on(*check)) {
            return read_status::error;
        }
        const std::uint64_t piece = count < PIECE ? count : PIECE;
        const read_status status = skip_samples(in, piece);
        if (status != read_status::ok) {
            return status;
        }
        count -= piece;
    }
    return read_status::ok;
}

} // namespace

run_fault align_signals(const delay_option& delay, aligned_pair& pair, read_ahead& ahead,
                        keep_going_check* check, bool estimate_only, found_delay& found) {
    found.samples = delay.samples;
    found.confidence = 0.0f;
    found.drift_ppm = 0.0;
    found.drift_samples = 0;
    if (delay.mode == delay_mode::estimate) {
        const run_fault f = estimate(delay, pair, ahead, found);
        if (f.kind != fault::none) {
            return f;
        }
    }
    if (estimate_only) {
        return NO_FAULT;
    }
    const std::int32_t samples = found.samples;
    if (samples > 0 && skip_checked(*pair.processed, static_cast<std::uint64_t>(samples), check) ==
                           read_status::error) {
        return read_fault(*pair.processed, fault::read_processed, pair.processed_path);
    }
    if (samples < 0 && skip_checked(*pair.reference,
                                    static_cast<std::uint64_t>(-static_cast<std::int64_t>(samples)),
                                    check) == read_status::error) {
        return read_fault(*pair.reference, fault::read_reference, pair.reference_path);
    }
    return NO_FAULT;
}

} // namespace lorvenk::run
