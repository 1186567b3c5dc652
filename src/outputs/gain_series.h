#pragma once

#include <cstdint>

#include "lorvenk/lorvenk.h"

namespace lorvenk::outputs {

// Buckets kept at most. Each bucket gives a band two points (its lowest and its highest
// gain), so a band's line has at most 2 × GAIN_SERIES_BUCKETS points.
constexpr int GAIN_SERIES_BUCKETS = 1000;

// A run of `width` consecutive frames (fewer in the newest bucket).
struct gain_bucket {
    std::int32_t frames;
    std::int32_t active_frames;
    // Per band: the active frames whose reference mean lay above the floor. Only those give
    // the band a gain; the extremes below are read only where this is above 0.
    std::int32_t heard_frames[LORVENK_BAND_SLOTS];
    float min_db[LORVENK_BAND_SLOTS];
    float max_db[LORVENK_BAND_SLOTS];
    std::int32_t min_frame[LORVENK_BAND_SLOTS]; // where the extremes lie
    std::int32_t max_frame[LORVENK_BAND_SLOTS];
};

// The per-frame gain of every band reduced to min/max per bucket in a fixed buffer. When the
// buffer is full, neighbouring buckets merge in pairs and the bucket width doubles, so a
// one-frame dip always survives as its bucket's minimum.
struct gain_series {
    gain_bucket buckets[GAIN_SERIES_BUCKETS];
    int used;
    std::int32_t width; // frames per bucket, a power of two
    std::int32_t frames;
    std::int32_t analysed_frames;
    // Analysed frames whose reference mean sat at the floor, per band.
    std::int32_t ref_floor_frames[LORVENK_BAND_SLOTS];
    int bands;
};

void start_gain_series(gain_series& series, int bands);

// A frame whose reference mean sits at the floor tells nothing of that band's gain (its
// figure is set by the floor, not by the processing): it counts in `ref_floor_frames` and
// leaves a gap in the band's line, as an inactive frame does.
void add_frame_gains(gain_series& series, const lorvenk_frame& frame);

} // namespace lorvenk::outputs
