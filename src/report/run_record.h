#pragma once

#include "analysis/frame_loop.h"

// What a machine-readable record tells about a run besides its band ratios.
struct run_record {
    const char* reference_path;  // as given on the command line
    const char* processed_path;
    const char* flags_path;      // nullptr without a flag file: all frames were measured
    float fs;
    frame_counts counts;
};
