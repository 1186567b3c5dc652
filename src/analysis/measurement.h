#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/analysis_params.h"
#include "analysis/band_levels.h"
#include "analysis/band_table.h"
#include "analysis/flag_queue.h"
#include "analysis/frame_analysis.h"
#include "analysis/frame_pipeline.h"
#include "analysis/wide_range.h"
#include "lorvenk/lorvenk.h"

// One measurement: everything a run keeps from set-up to the last frame pair, in one block.
// The C interface names it, so it stays outside the library's namespace.
struct lorvenk_measurement {
    float fs;
    lorvenk::analysis::band_table bands; // clamped to half the rate
    lorvenk::analysis::analysis_params params;
    lorvenk::analysis::frame_analysis analysis;
    bool with_flags;
    bool failed; // a fault stopped the measurement; its figures stay as they were
    // A pair came past the 2^31 - 1 the counters hold: it and every later one were left out,
    // and the feed fails with LORVENK_ERROR_TOO_MANY_FRAMES.
    bool too_many_frames;
    std::int64_t pairs_closed; // pairs completed by the feed, told or on their way
    float ref_total[lorvenk::analysis::BAND_SLOTS];
    float proc_total[lorvenk::analysis::BAND_SLOTS];
    // The same floored means summed in double precision, which does not drift over long
    // inputs; the float totals above stay what the entry has always printed.
    double ref_precise[lorvenk::analysis::BAND_SLOTS];
    double proc_precise[lorvenk::analysis::BAND_SLOTS];
    // Parseval band power summed over the analysed frames, and the factor that turns a
    // frame's band power into a share of a full-scale sine's.
    double ref_power[lorvenk::analysis::BAND_SLOTS];
    double proc_power[lorvenk::analysis::BAND_SLOTS];
    double level_scale;
    std::int32_t ref_floor_frames[lorvenk::analysis::BAND_SLOTS];
    // The levels of the frame pair being told to the callback, where no worker gave them.
    lorvenk::analysis::frame_levels told_levels;
    std::int32_t frames_read;
    std::int32_t frames_analysed;
    // The frame pair being filled: fft_len samples each, zero beyond frame_len. A 16-bit
    // sample is held as the float of the same value, exactly.
    std::size_t filled;
    float ref_frame[lorvenk::analysis::MAX_FFT_LEN];
    float proc_frame[lorvenk::analysis::MAX_FFT_LEN];
    lorvenk::analysis::flag_queue flags;
    lorvenk_frame_callback callback;
    void* callback_context;
    int threads; // 1: every pair is analysed in the feeding thread
    lorvenk::analysis::pipeline_tuning tuning;
    // Once threads start, the pairs being filled live in the pipeline's blocks and the totals
    // and counts above cover the pairs told so far.
    lorvenk::analysis::frame_pipeline* pipeline;
    bool pipeline_refused; // no memory for the blocks: the pairs stay in the feeding thread
    bool telling;          // the pipeline is handing pairs to the totals and the callback
    bool fed;              // a sample has come
    lorvenk::analysis::wide_range* wide; // the wide-range analysis; nullptr unless turned on
};

namespace lorvenk::analysis {

// Sets up `m` (zeroed by the caller) for `fs` and `bands`; on a fault `m` is not usable.
// With wide_len > 0 the wide-range analysis is on, in frames of that many points.
lorvenk_fault start_measurement(lorvenk_measurement& m, float fs, const band_table& bands,
                                bool with_flags, int wide_len);

lorvenk_error feed_samples(lorvenk_measurement& m, const std::int16_t* reference,
                           const std::int16_t* processed, std::size_t count);
lorvenk_error feed_samples(lorvenk_measurement& m, const float* reference, const float* processed,
                           std::size_t count);

// Adds one analysed frame pair's means and powers to every total.
void add_frame_means(lorvenk_measurement& m, const band_means& means);

// What tells the pipeline's pairs to the totals, the counts and the callback.
pair_sink sink_of(lorvenk_measurement& m);

// At a frame boundary: a long enough measurement with more than one thread moves its pairs
// to the pipeline from here on.
void start_threads_when_due(lorvenk_measurement& m);

// Feeds every pair of `source` (see lorvenk_feed_pairs).
lorvenk_error feed_pairs(lorvenk_measurement& m, const lorvenk_pair_source& source);

// Sets the thread count (0: the default count); settles the pairs fed so far first.
void set_thread_count(lorvenk_measurement& m, int threads);

// Tells every pair fed so far to the totals, the counts and the callback, so that what the
// measurement reports covers them. Every report on the pairs settles first, so it takes the
// measurement as one it may change.
void settle_pairs(lorvenk_measurement& m);

// Stops the threads; pairs not yet told are dropped.
void stop_threads(lorvenk_measurement& m);

// Turns the wide-range analysis on, in frames of `len` points, or off (0) before the first
// sample.
lorvenk_error set_wide_range(lorvenk_measurement& m, int len);

int bands_listed(const lorvenk_measurement& m);

// The figures of a band below bands_listed.
lorvenk_band band_of(const lorvenk_measurement& m, int band);
lorvenk_band_detail band_detail_of(const lorvenk_measurement& m, int band);

} // namespace lorvenk::analysis
