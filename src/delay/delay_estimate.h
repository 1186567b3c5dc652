#pragma once

#include <cstddef>
#include <cstdint>

// How many samples the processed signal runs behind the reference, found by a generalised
// cross-correlation with phase-transform weighting: the weighting keeps only the phase of
// the cross-spectrum, so an equaliser or a codec that reshapes the spectrum leaves the peak
// where the delay puts it.

// The estimate looks at the start of both signals only: enough for any speech recording,
// and it bounds the memory and time the estimate needs.
constexpr std::int32_t DELAY_EXAMINED_SECONDS = 60;

constexpr std::int32_t DELAY_DEFAULT_RANGE_MS = 1000;
constexpr std::int32_t DELAY_MIN_RANGE_MS = 1;
constexpr std::int32_t DELAY_MAX_RANGE_MS = 10000;

enum class delay_outcome {
    found,
    reference_silent,
    processed_silent,
    no_clear_peak,
    bad_request,  // a rate that is not positive, or a range outside its bounds
    out_of_memory,
};

struct delay_estimate {
    delay_outcome outcome;
    std::int32_t lag;  // samples the processed signal runs behind (negative: ahead); found only
    float clarity;     // the highest other peak over the chosen one: 0 is clear, 1 a tie
};

// Samples of each signal that an estimate at `fs` looks at; a caller that buffers its input
// for the estimate needs no more than this.
std::size_t delay_examined_samples(std::int32_t fs);

// Estimates the delay within +-`range_ms` (DELAY_MIN_RANGE_MS to DELAY_MAX_RANGE_MS) from the
// first DELAY_EXAMINED_SECONDS of both signals; samples beyond them are not read. Float
// samples are on the 16-bit scale.
delay_estimate estimate_delay(const std::int16_t* reference, std::size_t reference_count,
                              const std::int16_t* processed, std::size_t processed_count,
                              std::int32_t fs, std::int32_t range_ms);
delay_estimate estimate_delay(const float* reference, std::size_t reference_count,
                              const float* processed, std::size_t processed_count,
                              std::int32_t fs, std::int32_t range_ms);

// Why an estimate was refused, as a clause to put in a message; "" for a found delay.
const char* delay_refusal_reason(delay_outcome outcome);
