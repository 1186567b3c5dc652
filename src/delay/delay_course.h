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

// The line of a drifting course, fitted again to the lags of stretches read along it, which
// hold their delay to a fraction of a sample: the largest set of lags within `tight` samples
// of one line decides it. A processing that reshapes the spectrum (a high-pass) gives the
// plain correlation two lobes of near equal height, and each stretch picks one: its lags lie
// on two parallel lines, and a line through both tilts with where each lobe won. Where too few
// lags lie that close to one line, `found` stands.
course_found tighten_drift_course(const stretch_lag* lags, std::size_t count,
                                  const course_found& found, double tight);

// A steady course looked at again the same way, for stretches searched where the whole
// signals showed no clear peak: a slow drift through such a processing hides among the two
// lobes' lags, but stands out on one lobe's. The course becomes drifting, along that lobe's
// line, where its slope stands out as fit_delay_course asks; else `found` stands.
course_found tell_hidden_drift(const stretch_lag* lags, std::size_t count,
                               const course_found& found, double tight);

} // namespace lorvenk::delay
