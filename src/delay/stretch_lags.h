#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvenk::delay {

// The delay through the signals, stretch by stretch: the reference is cut into stretches of
// STRETCH_SECONDS, and each is searched for on its own in the processed signal, within the
// whole range either side of the same place. A delay that moves (a clock that drifts, a path
// that changes) shows as lags that move from stretch to stretch; a stretch too short to move
// much within itself keeps its peak sharp where the whole signals' would smear.
constexpr double STRETCH_SECONDS = 2.0;

// A course the stretches are searched along: the processed signal is read at
// guide(t) = start + slope * t samples from each reference sample t, to the nearest sample, so
// that a stretch of a drifting delay keeps a sharp peak; the lag found adds to the guide's.
struct stretch_guide {
    double start;
    double slope;
};

struct stretch_lag {
    double at;        // the reference sample at the middle of the stretch
    double lag;       // between samples (see lag_search.h)
    float confidence; // at least DELAY_CONFIDENCE_THRESHOLD
};

// Samples of a stretch of `seconds` at `fs`.
std::size_t stretch_samples(std::int32_t fs, double seconds);

// How the stretches are searched: `len` samples each, within +-`range` samples of the guide,
// on up to `threads` threads (the lags are the same at every count).
struct stretch_search {
    std::size_t len;
    std::int64_t range;
    stretch_guide guide;
    int threads = 1;
};

// The lags of the stretches found; a stretch that is silent or shows no clear peak is left
// out.
std::vector<stretch_lag> find_stretch_lags(const std::int16_t* reference,
                                           std::size_t reference_count,
                                           const std::int16_t* processed,
                                           std::size_t processed_count, std::int32_t fs,
                                           const stretch_search& search);
std::vector<stretch_lag> find_stretch_lags(const float* reference, std::size_t reference_count,
                                           const float* processed, std::size_t processed_count,
                                           std::int32_t fs, const stretch_search& search);

} // namespace lorvenk::delay
