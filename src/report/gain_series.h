#pragma once

#include <cstdint>

#include "lorvenk/lorvenk.h"

// Buckets kept at most. Each bucket gives a band two points (its lowest and its highest
// gain), so a band's line has at most 2 × GAIN_SERIES_BUCKETS points.
constexpr int GAIN_SERIES_BUCKETS = 1000;

// A run of `width` consecutive frames (fewer in the newest bucket).
struct gain_bucket {
    std::int32_t frames;
    std::int32_t active_frames;
    float min_db[LORVENK_BAND_SLOTS];  // per band, over the active frames only
    float max_db[LORVENK_BAND_SLOTS];
    std::int32_t min_frame[LORVENK_BAND_SLOTS];  // where the extremes lie
    std::int32_t max_frame[LORVENK_BAND_SLOTS];
};

// The per-frame gain of every band reduced to min/max per bucket in a fixed buffer. When the
// buffer is full, neighbouring buckets merge in pairs and the bucket width doubles, so a
// one-frame dip always survives as its bucket's minimum.
struct gain_series {
    gain_bucket buckets[GAIN_SERIES_BUCKETS];
    int used;
    std::int32_t width;  // frames per bucket, a power of two
    std::int32_t frames;
    int bands;
};

void start_gain_series(gain_series& series, int bands);

void add_frame_gains(gain_series& series, const lorvenk_frame& frame);
