#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/wide_range.h"

namespace lorvenk::analysis {

// The wide frames' transforms on worker threads. The feeding thread copies consecutive frames'
// samples into a batch, the workers work out each frame's energies into a slot of its own, and
// the feeding thread adds the slots to the totals strictly in frame order, each frame used or
// not as it was decided when it completed, so the sums come out the same bits as in one
// thread.

// Starts `workers` threads for `w`, taking over the samples of the frame being filled.
// nullptr when there is no memory or no thread starts.
wide_workers* start_wide_workers(wide_range& w, int workers);

// Hands the batch being filled to the workers and adds every frame they hold to the totals; the
// frame being filled stays.
void settle_wide_workers(wide_range& w);

// Settles, then gives the frame being filled back to w.ref and w.proc and stops the workers.
void stop_wide_workers(wide_range& w);

// Stops the workers with no settling: for a measurement that is going away.
void release_wide_workers(wide_workers* workers);

void feed_wide_workers(wide_range& w, const float* reference, const float* processed,
                       std::size_t count);
void feed_wide_workers(wide_range& w, const std::int16_t* reference, const std::int16_t* processed,
                       std::size_t count);

} // namespace lorvenk::analysis
