#pragma once

#include <cstdint>
#include <vector>

#include "run/delay_option.h"
#include "run/keep_going_check.h"
#include "run/run_fault.h"
#include "run/run_input.h"

namespace lorvenk::run {

// The start of both signals, read ahead for the estimate: a file's reader hands these
// samples out again (a pipe cannot be rewound, and one read serves a file as well), so they
// stay alive while the signals are measured.
struct read_ahead {
    std::vector<float> reference;
    std::vector<float> processed;
};

// The two signals of a run as the alignment sees them, standing at their first sample.
struct aligned_pair {
    input_reader* reference;
    input_reader* processed;
    const char* reference_path; // for the messages
    const char* processed_path;
    float fs;
    int threads; // the run's, as lorvenk_set_threads: the estimate works on as many
};

// The delay a run compensates and, when it was estimated, how clearly it stood out and how
// fast it drifts.
struct found_delay {
    std::int32_t samples; // at the first sample
    float confidence;     // 0 to 1; 0 for a delay given
    double drift_ppm;     // see delay_estimate.h; 0 for a delay given or one that holds
    std::int32_t drift_samples;
};

// Applies a delay option to both signals: estimates the delay first where asked, then (unless
// `estimate_only`) drops the first samples of the signal that runs late (the processed one
// for a positive delay), a piece at a time so that `check` (nullptr: none) can stop a long
// skip. `found` receives the delay compensated or found; a drift is left to the frame loop to
// follow. A signal shorter than the skip
// simply ends: no frame pair is measured.
run_fault align_signals(const delay_option& delay, aligned_pair& pair, read_ahead& ahead,
                        keep_going_check* check, bool estimate_only, found_delay& found);

} // namespace lorvenk::run
