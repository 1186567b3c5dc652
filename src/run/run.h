#pragma once

#include <cstdint>
#include <cstdio>

#include "lorvenk/lorvenk.h"
#include "run/delay_option.h"
#include "run/frame_row.h"
#include "run/measured_bands.h"
#include "run/run_fault.h"
#include "run/run_input.h"

namespace lorvenk::run {

// What a run knows once its signals are aligned, before the first frame is read.
struct run_start {
    int bands_reached;          // the bands the walk reaches: the per-frame columns
    bool delay_given;           // a delay was asked for
    std::int32_t delay_samples; // the delay compensated
    bool delay_estimated;       // the delay was estimated, with this confidence
    float delay_confidence;
    double delay_drift_ppm;           // and drifts this fast (0: it holds); see delay_estimate.h
    std::int32_t delay_drift_samples; // its change over the run (see run_outcome)
};

// One measurement of a processed signal against its reference, as the tool and the module
// ask for it. Everything it points to is the caller's and must outlive the run.
struct run_request {
    run_input reference;
    run_input processed;
    bool with_flags; // false: every frame is analysed
    run_input flags;
    float fs;
    int band_count; // 0: the compiled-in table
    float band_edges[LORVENK_BAND_SLOTS];
    int channel;               // of a multi-channel audio file, from 1; 0: none chosen
    delay_option delay;        // mode none: the signals as they are
    bool estimate_only;        // the delay is estimated, nothing measured
    int threads;               // as lorvenk_set_threads: 1 starts none, 0 the default count
    bool wide_range;           // the wide-range analysis runs beside the entry's, on the same pairs
    double wide_resolution_hz; // its bin spacing at most; 0: the default
    // Per-frame outputs: the counter text on `progress`, the rows kept in the outcome, and a
    // sink told of every pair after its counter. Each may be left out (nullptr, false).
    std::FILE* progress;
    bool keep_rows;
    lorvenk_frame_callback frame_sink;
    void* frame_sink_context;
    // The caller's steps within the run, each given `hook_context`; nullptr: none. After the
    // measurement is set up, before the signals are opened:
    void (*after_setup)(void* context);
    // Once the signals are aligned, before the first frame (the caller starts its per-frame
    // outputs): a fault returned ends the run.
    run_fault (*before_frames)(void* context, const run_start& start);
    void* hook_context;
    // Asked between blocks, at most every 50 ms, and after every read of the run's thread that
    // a signal interrupted: false stops the run with fault::stopped. nullptr: never stops.
    bool (*keep_going)(void* context);
    void* keep_going_context;
    // The frame pairs a run may hold; a longer run ends with fault::too_many_frames before
    // its counters pass what they hold. 0: MAX_COUNTED_PAIRS (a test asks for fewer).
    std::int64_t max_pairs = 0;
};

// What became of a run. The figures are there only when `fault` is none.
struct run_outcome {
    run_fault fault;
    measured_bands bands; // every band with its figures, the frame counts
    bool delay_given;
    std::int32_t delay_samples;       // compensated, or found with estimate_only; 0 without a delay
    bool delay_estimated;             // the delay was estimated (-d auto)
    float delay_confidence;           // how clearly the estimate stood out, 0 to 1; 0 without one
    double delay_drift_ppm;           // how fast the estimated delay drifts; 0 where it holds
    std::int32_t delay_drift_samples; // the drift's change over the run: from the first pair
                                      // to where a signal ends, where both lengths are
                                      // known; else over the part the estimate examined
    frame_rows rows;                  // with keep_rows: every pair read
};

// Opens and checks the inputs, creates the measurement, aligns the signals, feeds every frame
// pair through the one frame loop and reads the figures. Prints nothing and touches no global
// state: runs may go on at once in threads of their own. Every input the run opened is closed
// and the measurement's threads are joined when it returns.
void run_measurement(const run_request& request, run_outcome& outcome);

// Whether a measurement can be set up with the request's rate, bands and flags: NO_FAULT, or
// the fault that run_measurement would end with once its inputs were open. Opens nothing.
run_fault check_measurement_setup(const run_request& request);

} // namespace lorvenk::run
