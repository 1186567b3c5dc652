#pragma once

#include <cstddef>

#include "delay/stretch_lags.h"

namespace lorvenk::delay {

// What the stretches' lags say about the delay through the signals: it stays put, it drifts
// at a constant rate, it jumps from one value to another, or the lags agree on no course.
enum class delay_course { steady, drifting, jumping, unclear };

// The line delay(t) = start + slope * t through the lags, t in reference samples.
struct course_found {
    delay_course course;
    double start;
    double slope;        // samples of delay per reference sample
    float confidence;    // the middle confidence of the stretches on the line
    std::size_t on_line; // stretches within the tolerance of the line
};

// Fits the course of the delay to `count` lags, in the order of their stretches, of stretches
// `stretch_len` samples long; `tolerance` is how far a lag of a steady delay may stray from
// the line (the processing's own wobble). Fewer than STRETCHES_FOR_COURSE lags say nothing:
// the course is unclear.
constexpr std::size_t STRETCHES_FOR_COURSE = 5;

course_found fit_delay_course(const stretch_lag* lags, std::size_t count, double stretch_len,
                              double tolerance);

} // namespace lorvenk::delay
