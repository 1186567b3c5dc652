#pragma once

#include <cstddef>
#include <cstdint>

#include "delay/delay_estimate.h"

namespace lorvenk::delay {

// One search for the lag of `processed` behind `reference` within +-`range` samples, over
// every sample both hold (see delay_estimate.h for the method and the confidence), on up to
// `threads` threads: the lag found is the same at every count.
struct lag_found {
    delay_outcome outcome;
    std::int32_t lag; // found only
    float confidence;
    // The lag between samples where the plain correlation tops: the parabola through its
    // three highest lags; the whole lag where the top lies on the span's edge.
    double fine_lag;
};

lag_found search_lag(const std::int16_t* reference, std::size_t reference_count,
                     const std::int16_t* processed, std::size_t processed_count, std::int32_t fs,
                     std::int64_t range, int threads = 1);
lag_found search_lag(const float* reference, std::size_t reference_count, const float* processed,
                     std::size_t processed_count, std::int32_t fs, std::int64_t range,
                     int threads = 1);

} // namespace lorvenk::delay
