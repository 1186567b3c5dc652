#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/analysis_params.h"
#include "analysis/band_table.h"
#include "analysis/flag_queue.h"
#include "analysis/frame_analysis.h"
#include "lorvenk/lorvenk.h"

// One measurement: everything a run keeps from set-up to the last frame pair, in one block.
struct lorvenk_measurement {
    float fs;
    band_table bands;  // clamped to half the rate
    analysis_params params;
    frame_analysis analysis;
    bool with_flags;
    bool failed;  // a fault stopped the measurement; its figures stay as they were
    float ref_total[BAND_SLOTS];
    float proc_total[BAND_SLOTS];
    std::int32_t frames_read;
    std::int32_t frames_analysed;
    // The frame pair being filled: fft_len samples each, zero beyond frame_len.
    std::size_t filled;
    std::int16_t ref_pcm[MAX_FFT_LEN];
    std::int16_t proc_pcm[MAX_FFT_LEN];
    flag_queue flags;
    lorvenk_frame_callback callback;
    void* callback_context;
};

// Sets up `m` (zeroed by the caller) for `fs` and `bands`; on a fault `m` is not usable.
lorvenk_fault start_measurement(lorvenk_measurement& m, float fs, const band_table& bands,
                                bool with_flags);

lorvenk_error feed_samples(lorvenk_measurement& m, const std::int16_t* reference,
                           const std::int16_t* processed, std::size_t count);

int bands_listed(const lorvenk_measurement& m);

// The figures of a band below bands_listed.
lorvenk_band band_of(const lorvenk_measurement& m, int band);
