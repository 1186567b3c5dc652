#pragma once

#include <cstdint>
#include <cstdio>

#include "analysis/analysis_params.h"
#include "analysis/band_walk.h"
#include "analysis/band_table.h"
#include "analysis/sample_reader.h"

// Accumulated floored band means; the slot after the last band always stays 0 and so
// ends every walk over the arrays.
struct band_totals {
    float ref_energy[BAND_SLOTS + 1];
    float proc_energy[BAND_SLOTS + 1];
};

struct frame_counts {
    std::int32_t frames_read;
    std::int32_t frames_analysed;
};

// Told of every frame pair read, in order. `means` holds the pair's floored band means when
// it was analysed, and no band (bands_reached 0) when its flag marked it inactive.
struct frame_observer {
    void (*on_frame)(void* context, std::int32_t frame, bool active, const band_means& means);
    void* context;
};

struct frame_sources {
    sample_reader* reference;
    sample_reader* processed;
    sample_reader* flags;   // nullptr: every frame is active
    std::FILE* progress;    // receives the frame counter; nullptr: no counter
    const frame_observer* observer;  // nullptr: nobody is told
};

enum class loop_status {
    complete,
    missing_flag,
    reference_read_error,
    processed_read_error,
    flag_read_error,
};

// Reads both signals in frame pairs until either ends and adds every active pair's
// floored band means into `totals` (which the caller zeroes).
loop_status run_frame_loop(const analysis_params& params, const band_table& bands,
                           frame_sources& sources, band_totals& totals, frame_counts& counts);
