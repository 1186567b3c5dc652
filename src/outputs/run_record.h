#pragma once

#include <cstdint>

#include "outputs/run_tags.h"

namespace lorvenk::outputs {

// What a machine-readable record tells about a run besides its bands and frames.
struct run_record {
    const char* reference_path; // as given on the command line
    const char* processed_path;
    const char* flags_path; // nullptr without a flag file: all frames were measured
    float fs;
    int channel;      // the channel -k chose, from 1; 0 without -k, and the records stay as before
    bool delay_given; // -d was given: delay_samples were skipped
    std::int32_t delay_samples;
    const char* band_preset = nullptr; // the table -b named ("bark"); nullptr for any other table
    bool delay_estimated = false;      // -d auto found delay_samples, with this confidence
    float delay_confidence = 0.0f;
    const run_tag* tags = nullptr; // --tag, in the order given; none: the records stay as before
    int tag_count = 0;
    bool flags_in_memory = false; // the flags came as an array (the module), with no path
    double delay_drift_ppm = 0.0; // how fast the estimated delay drifted; 0 where it held
};

} // namespace lorvenk::outputs
