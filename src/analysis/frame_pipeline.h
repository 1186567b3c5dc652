#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/analysis_params.h"
#include "analysis/band_levels.h"
#include "analysis/band_walk.h"
#include "analysis/frame_analysis.h"
#include "lorvenk/lorvenk.h"

namespace lorvenk::analysis {

// A long measurement analyses its frame pairs on worker threads, a block of pairs at a time,
// while the thread that feeds it tells the pairs' means on in frame order. The totals are
// single-precision sums whose value depends on their order, so only that one thread adds.

constexpr int MAX_ANALYSIS_THREADS = LORVENK_MAX_THREADS;
constexpr int MAX_BLOCK_FRAMES = 64;
// Below 10 s of 20 ms frames, starting threads costs more than it saves.
constexpr std::int32_t PIPELINE_START_FRAMES = 500;

struct pipeline_tuning {
    int block_frames;          // frame pairs per block, 1 to MAX_BLOCK_FRAMES
    std::int32_t start_frames; // pairs analysed in the feeding thread before threads start
};

constexpr pipeline_tuning DEFAULT_PIPELINE_TUNING{MAX_BLOCK_FRAMES, PIPELINE_START_FRAMES};

// Receives every pair closed in the pipeline, in frame order, in the feeding thread. For an
// inactive pair `means` reaches no band. `levels` are the pair's band levels where the block
// was sent with levels wanted, else nullptr.
struct pair_sink {
    void (*take)(void* context, bool active, const band_means& means, const frame_levels* levels);
    void* context;
};

struct frame_pipeline;

// Starts threads - 1 workers; the feeding thread is the last of the `threads`, analysing
// blocks itself whenever it would otherwise wait. A worker that cannot be started leaves its
// share to the others. `prepared` is copied for every thread. nullptr when there is no
// memory for the blocks. `level_scale` turns a band power into the levels given to the sink.
frame_pipeline* start_frame_pipeline(const analysis_params& params, const frame_analysis& prepared,
                                     int threads, int block_frames, double level_scale);

// Whether the blocks sent from now on come with their pairs' levels: the thread that analyses
// a block works them out, not the feeding thread, which every pair passes through.
void want_pipeline_levels(frame_pipeline& pipeline, bool wanted);

// Stops and joins every worker and frees the pipeline; pairs not yet told are dropped.
// Does nothing for nullptr.
void stop_frame_pipeline(frame_pipeline* pipeline);

// Where the samples of the pair being filled go: fft_len values each, zero beyond frame_len
// (the caller writes only the first frame_len).
float* filling_reference(frame_pipeline& pipeline);
float* filling_processed(frame_pipeline& pipeline);

// A pair fed as 16-bit samples is kept as them, frame_len each, and converted by the thread
// that analyses it: half the bytes cross between cores, and the feeding thread, which every
// pair passes through, only copies. Which of the two a pair holds is set while it is empty,
// or moves to floats with the filled part converted (see filling_items_to_floats).
std::int16_t* filling_reference_items(frame_pipeline& pipeline);
std::int16_t* filling_processed_items(frame_pipeline& pipeline);
bool filling_as_items(frame_pipeline& pipeline);
void set_filling_as_items(frame_pipeline& pipeline, bool as_items);
// Converts the first `filled` samples of the pair being filled to its floats; it holds
// floats from here on.
void filling_items_to_floats(frame_pipeline& pipeline, std::size_t filled);

// Closes the pair being filled. A full block goes to the workers; blocks already analysed are
// told to `sink`, and only when every block is in flight does this wait for the oldest.
void close_filling_pair(frame_pipeline& pipeline, bool active, const pair_sink& sink);

// How a feed from a pair source ended.
struct source_end {
    bool not_finite; // its last block held a pair with a sample that is not finite
};

// Feeds the pairs of `source` from its pair `first` on, a block at a time: the thread that
// analyses a block reads it first, so that reading goes on on every thread. Tells every pair
// to `sink` in frame order, up to the first block that comes short, and waits for the blocks
// read beyond it, which are dropped. `with_flags`: each pair's flag comes with it and gates
// its analysis. Every pair closed before must have been told (drain_frame_pipeline).
source_end feed_pipeline_from_source(frame_pipeline& pipeline, const lorvenk_pair_source& source,
                                     std::int64_t first, bool with_flags, const pair_sink& sink);

// Of `count` pairs of `frame_len` floats each, one frame after the other in both signals, the
// pairs before the first that holds a sample that is not finite.
std::size_t finite_pairs(const float* reference, const float* processed, std::size_t count,
                         std::size_t frame_len);

// Sends the partly filled block and tells every pair closed so far to `sink`. The first
// `partial` samples of the pair being filled move with it to the next block.
void drain_frame_pipeline(frame_pipeline& pipeline, const pair_sink& sink, std::size_t partial);

} // namespace lorvenk::analysis
