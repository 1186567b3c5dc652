#include "run/run.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <new>

#include "run/delay_alignment.h"
#include "run/drift_follow.h"
#include "run/fault_mapping.h"
#include "run/frame_loop.h"
#include "run/keep_going_check.h"

using namespace lorvenk::readers;
using namespace lorvenk::delay;

namespace lorvenk::run {

namespace {

struct measurement_closer {
    void operator()(lorvenk_measurement* m) const { lorvenk_destroy(m); }
};
using owned_measurement = std::unique_ptr<lorvenk_measurement, measurement_closer>;

// Everything one run reads through: large, so on the heap, one per run. The frame block is
// written before anything reads it, so it is left as it comes: zeroing its megabytes would
// touch every page of it on a run that reads only a few frames.
struct run_state {
    input_reader reference;
    input_reader processed;
    input_reader flags;
    read_ahead ahead; // the estimate's samples, handed out again
    drift_follow follow;
    std::unique_ptr<frame_block> block = std::make_unique_for_overwrite<frame_block>();
    keep_going_check check;
};

// Tells the outputs of a pair both the caller's sink and the kept rows.
struct frame_sinks {
    const run_request* request;
    frame_rows* rows;
};

void tell_sinks(void* context, const lorvenk_frame* frame) {
    const frame_sinks& sinks = *static_cast<const frame_sinks*>(context);
    if (sinks.rows != nullptr) {
        keep_frame_row(sinks.rows, frame);
    }
    if (sinks.request->frame_sink != nullptr) {
        sinks.request->frame_sink(sinks.request->frame_sink_context, frame);
    }
}

// The inputs' files in the order the tool's command line opens them: -i, -o, -v.
run_fault open_inputs(const run_request& request, run_state& state) {
    if (!open_input(state.reference, request.reference)) {
        return fault_with_reason(fault::open_reference, request.reference.path, errno);
    }
    if (!open_input(state.processed, request.processed)) {
        return fault_with_reason(fault::open_processed, request.processed.path, errno);
    }
    if (request.with_flags && !open_input(state.flags, request.flags)) {
        return fault_with_reason(fault::open_flags, request.flags.path, errno);
    }
    return NO_FAULT;
}

// Opens a signal as raw samples or, by its signature, as an audio file, and refuses one that
// cannot be measured as it is. A raw file's first block is read here, so that a read error
// shows before the next input is judged.
run_fault open_signal(const run_request& request, input_reader& in, const char* path,
                      fault read_error, std::int64_t& held) {
    const audio_open_result opened = open_signal_input(in, request.fs, request.channel);
    const run_fault f = opened_signal_fault(opened, path, request.fs, request.channel);
    if (f.kind != fault::none) {
        return f;
    }
    held = samples_held(in);
    if (prime_signal_input(in) == read_status::error) {
        return signal_read_fault(in.signal, read_error, path);
    }
    return NO_FAULT;
}

// Primes a flag file (a read error shows as it would at the first flag) and refuses an audio
// file: its header would be taken for flags.
run_fault check_flags(const run_request& request, input_reader& in) {
    if (open_flag_input(in) == read_status::error) {
        return fault_with_reason(fault::read_flags, request.flags.path,
                                 in.flags != nullptr ? in.flags->error : 0);
    }
    return in.flags != nullptr ? flag_file_fault(*in.flags, request.flags.path) : NO_FAULT;
}

run_fault loop_fault(loop_status status, const run_request& request, const run_state& state) {
    switch (status) {
    case loop_status::complete:
        return NO_FAULT;
    case loop_status::missing_flag:
        return fault_of(fault::missing_flag);
    case loop_status::reference_read_error:
        return signal_read_fault(state.reference.signal, fault::read_reference,
                                 request.reference.path);
    case loop_status::processed_read_error:
        return signal_read_fault(state.processed.signal, fault::read_processed,
                                 request.processed.path);
    case loop_status::flag_read_error:
        return fault_of(fault::read_flags, request.flags.path);
    case loop_status::out_of_memory:
        return fault_of(fault::out_of_memory);
    case loop_status::not_accepted:
        return fault_of(fault::cannot_measure, lorvenk_error_message(LORVENK_ERROR_NOT_FINITE));
    case loop_status::stopped:
        return fault_of(fault::stopped);
    case loop_status::too_many_pairs:
        return fault_of(fault::too_many_frames);
    }
    return NO_FAULT;
}

owned_measurement create_measurement(const run_request& request, lorvenk_fault& setup) {
    lorvenk_measurement* created = nullptr;
    const float* edges = request.band_count > 0 ? request.band_edges : nullptr;
    const int flags = request.with_flags ? 1 : 0;
    setup.error =
        request.wide_range
            ? lorvenk_create_wide(request.fs, edges, request.band_count, flags,
                                  request.wide_resolution_hz, &created, &setup)
            : lorvenk_create(request.fs, edges, request.band_count, flags, &created, &setup);
    return owned_measurement(created);
}

// The drift's part of the delay over the run: from the first reference sample measured to
// the last pair, where one of the signals ends. Where either length is not known before the
// first frame (a pipe), it stays over the part the estimate examined.
std::int32_t drift_over_run(const found_delay& found, const std::int64_t held[2],
                            std::int32_t examined_part) {
    if (found.drift_ppm == 0.0 || held[0] < 0 || held[1] < 0) {
        return examined_part;
    }
    const double drift = found.drift_ppm * 1e-6;
    const auto lag = static_cast<std::int64_t>(found.samples);
    const auto reference_left = static_cast<double>(held[0] - (lag < 0 ? -lag : 0));
    const auto processed_left = static_cast<double>(held[1] - (lag > 0 ? lag : 0));
    const double covered = std::max(0.0, std::min(reference_left, processed_left / (1.0 + drift)));
    return static_cast<std::int32_t>(std::lround(drift * covered));
}

run_fault measure(const run_request& request, run_state& state, run_outcome& outcome) {
    run_fault f = open_inputs(request, state);
    if (f.kind != fault::none) {
        return f;
    }
    lorvenk_fault setup{};
    const owned_measurement m = create_measurement(request, setup);
    if (m == nullptr) {
        return band_table_fault(setup);
    }
    lorvenk_set_threads(m.get(), request.threads);
    if (request.after_setup != nullptr) {
        request.after_setup(request.hook_context);
    }

    std::int64_t held[2] = {-1, -1};
    f = open_signal(request, state.reference, request.reference.path, fault::read_reference,
                    held[0]);
    if (f.kind == fault::none) {
        f = open_signal(request, state.processed, request.processed.path, fault::read_processed,
                        held[1]);
    }
    if (f.kind == fault::none && request.with_flags) {
        f = check_flags(request, state.flags);
    }
    if (f.kind != fault::none) {
        return f;
    }
    keep_going_check* check = request.keep_going != nullptr ? &state.check : nullptr;
    outcome.delay_given = request.delay.mode != delay_mode::none;
    if (outcome.delay_given) {
        aligned_pair pair{&state.reference,       &state.processed, request.reference.path,
                          request.processed.path, request.fs,       request.threads};
        found_delay found{};
        f = align_signals(request.delay, pair, state.ahead, check, request.estimate_only, found);
        outcome.delay_estimated = request.delay.mode == delay_mode::estimate;
        outcome.delay_samples = found.samples;
        outcome.delay_confidence = found.confidence;
        outcome.delay_drift_ppm = found.drift_ppm;
        outcome.delay_drift_samples = drift_over_run(found, held, found.drift_samples);
        if (f.kind != fault::none || request.estimate_only) {
            return f;
        }
    }
    const int reached = lorvenk_bands_reached(m.get());
    if (request.before_frames != nullptr) {
        f = request.before_frames(request.hook_context,
                                  run_start{reached, outcome.delay_given, outcome.delay_samples,
                                            outcome.delay_estimated, outcome.delay_confidence,
                                            outcome.delay_drift_ppm, outcome.delay_drift_samples});
        if (f.kind != fault::none) {
            return f;
        }
    }
    outcome.rows.bands = reached;
    frame_sinks sinks{&request, request.keep_rows ? &outcome.rows : nullptr};
    const bool told = request.keep_rows || request.frame_sink != nullptr;
    frame_sources sources{
        &state.reference, &state.processed, request.with_flags ? &state.flags : nullptr,
        request.progress, told ? tell_sinks : nullptr, &sinks, check,
        // The tail's samples are fed by the block loop; with the wide-range
        // analysis on, the feed by place would read in this thread anyway.
        request.threads != 1 && !request.wide_range, request.wide_range && !request.with_flags,
        request.max_pairs > 0 && request.max_pairs < MAX_COUNTED_PAIRS ? request.max_pairs
                                                                       : MAX_COUNTED_PAIRS};
    if (outcome.delay_drift_ppm != 0.0) {
        // A delay that runs behind at the start is taken out of the processed signal, one
        // that runs ahead out of the reference: the first reference frame starts there.
        const std::int64_t reference_start =
            outcome.delay_samples < 0 ? -static_cast<std::int64_t>(outcome.delay_samples) : 0;
        start_drift_follow(state.follow, outcome.delay_drift_ppm * 1e-6, reference_start,
                           static_cast<std::size_t>(lorvenk_frame_length(m.get())));
        sources.follow = &state.follow;
    }
    f = loop_fault(feed_signals(m.get(), sources, *state.block), request, state);
    if (f.kind != fault::none) {
        return f;
    }
    if (outcome.rows.out_of_memory) {
        return fault_of(fault::out_of_memory);
    }
    outcome.bands = read_measured_bands(m.get());
    outcome.bands.reference_samples = held[0];
    outcome.bands.processed_samples = held[1];
    const std::int64_t apart = held[0] > held[1] ? held[0] - held[1] : held[1] - held[0];
    outcome.bands.lengths_differ =
        held[0] >= 0 && held[1] >= 0 && apart > lorvenk_frame_length(m.get());
    if (!figures_are_finite(outcome.bands)) {
        return fault_of(fault::totals_not_finite);
    }
    return NO_FAULT;
}

} // namespace

void run_measurement(const run_request& request, run_outcome& outcome) {
    outcome.fault = NO_FAULT;
    outcome.bands = measured_bands{};
    outcome.delay_given = false;
    outcome.delay_samples = 0;
    outcome.delay_estimated = false;
    outcome.delay_confidence = 0.0f;
    outcome.delay_drift_ppm = 0.0;
    outcome.delay_drift_samples = 0;
    outcome.rows = frame_rows{};
    try {
        auto state = std::make_unique<run_state>();
        if (request.keep_going != nullptr) {
            start_keep_going_check(state->check, request.keep_going, request.keep_going_context);
        }
        // Every input is closed and the measurement's threads are joined once this returns.
        outcome.fault = measure(request, *state, outcome);
        if (request.keep_going != nullptr) {
            end_keep_going_check(state->check);
            if (state->check.stopped) {
                // Whatever the stop left behind, a read that gave up, say, is not the run's
                // fault.
                outcome.fault = fault_of(fault::stopped);
            }
        }
    } catch (const std::bad_alloc&) {
        outcome.fault = fault_of(fault::out_of_memory);
    }
}

run_fault check_measurement_setup(const run_request& request) {
    lorvenk_fault setup{};
    const owned_measurement m = create_measurement(request, setup);
    return m == nullptr ? band_table_fault(setup) : NO_FAULT;
}

} // namespace lorvenk::run
