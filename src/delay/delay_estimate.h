#pragma once

#include <cstddef>
#include <cstdint>

namespace lorvenk::delay {

// How many samples the processed signal runs behind the reference, found by a generalised
// cross-correlation with phase-transform weighting: the weighting keeps only the phase of
// the cross-spectrum, so a filter, an equaliser or a codec that reshapes the spectrum leaves
// the peak where the delay puts it. The plain cross-correlation then places the delay on the
// sample within a millisecond of that peak where the waveforms line up best.
//
// The confidence, from 0 to 1, is the smaller of two figures:
// - 1 minus the height of the next peak of the weighted correlation more than half a
//   millisecond from the chosen one, over the chosen one's height;
// - 4 times (1 minus the highest plain correlation more than 10 ms from the delay, over the
//   plain correlation at the delay), both normalised by the energy the two signals hold where
//   they overlap at that lag: a signal that repeats itself (a tone, a pulse train, a loop)
//   matches one period on as well as at the delay, and scores 0.
// Below DELAY_CONFIDENCE_THRESHOLD the estimate is refused.

// The delay is also searched for in stretches of a few seconds through the examined part (see
// stretch_lags.h). Where their lags follow a line that moves by more than the estimate's own
// noise, the delay drifts (a clock of the processing runs at another rate): the estimate is
// then the line's delay at the first sample, its drift the line's slope, and its confidence
// the middle one of the stretches on the line. Lags that follow one line up to some stretch
// and another from there on make a delay that jumps, which is refused; so is a drift that
// takes the delay out of the range within the examined part.

// The estimate looks at the start of both signals only: enough for any speech recording,
// and it bounds the memory and time the estimate needs.
constexpr std::int32_t DELAY_EXAMINED_SECONDS = 60;

constexpr std::int32_t DELAY_DEFAULT_RANGE_MS = 1000;
constexpr std::int32_t DELAY_MIN_RANGE_MS = 1;
constexpr std::int32_t DELAY_MAX_RANGE_MS = 10000;

constexpr float DELAY_CONFIDENCE_THRESHOLD = 0.25f;

enum class delay_outcome {
    found,
    reference_silent,
    processed_silent,
    no_clear_peak,
    repeating, // the pair matches as well one period on: no single delay fits
    jumping,   // the delay holds one value, then another
    drifts_out_of_range,
    bad_request, // a rate that is not positive, or a range outside its bounds
    out_of_memory,
};

struct delay_estimate {
    delay_outcome outcome;
    std::int32_t lag; // samples the processed signal runs behind (negative: ahead) at its
                      // first sample; found only
    float confidence; // how clearly the delay stands out, 0 to 1; 0 for a silent signal
    // How fast the delay grows (negative: shrinks), in millionths of a sample per reference
    // sample; 0 where no drift stands out: the delay at reference sample t is then
    // lag + drift_ppm * 1e-6 * t.
    double drift_ppm = 0.0;
    std::int32_t drift_samples = 0; // the drift's part of the delay at the examined part's end
};

// Samples of each signal that an estimate at `fs` looks at; a caller that buffers its input
// for the estimate needs no more than this.
std::size_t delay_examined_samples(std::int32_t fs);

// Estimates the delay within +-`range_ms` (DELAY_MIN_RANGE_MS to DELAY_MAX_RANGE_MS) from the
// first DELAY_EXAMINED_SECONDS of both signals; samples beyond them are not read. Float
// samples are on the 16-bit scale. The work is spread over up to `threads` threads; the
// estimate is the same at every count.
delay_estimate estimate_delay(const std::int16_t* reference, std::size_t reference_count,
                              const std::int16_t* processed, std::size_t processed_count,
                              std::int32_t fs, std::int32_t range_ms, int threads = 1);
delay_estimate estimate_delay(const float* reference, std::size_t reference_count,
                              const float* processed, std::size_t processed_count, std::int32_t fs,
                              std::int32_t range_ms, int threads = 1);

// Why an estimate was refused, as a clause to put in a message; "" for a found delay.
const char* delay_refusal_reason(delay_outcome outcome);

} // namespace lorvenk::delay
