#pragma once

#include <cstdint>

#include "analysis/analysis_params.h"

namespace lorvenk::analysis {

// What loading a frame pair needs, set up once per run.
struct pair_loader {
    int n;     // fft_len
    int order; // fft_order
    int frame_len;
    float window[MAX_FFT_LEN];                  // zero beyond frame_len: the zero fill
    std::uint16_t pair_source[MAX_FFT_LEN / 2]; // bit-reversed position of 2t
};

void prepare_pair_loader(const analysis_params& params, pair_loader& loader);

// Windows both frames (zero beyond frame_len in both) into `windowed`, two interleaved
// lanes of n values, and gathers them into `spectra` in bit-reversed order through the
// length-2 butterflies and as many passes as it runs in the same step. Returns the pass at
// which the transform goes on (1 when only the length-2 butterflies ran).
int load_windowed_pair(const pair_loader& loader, const float* ref_frame, const float* proc_frame,
                       float* windowed, float* spectra);
// The same from frames of frame_len 16-bit samples (nothing is read beyond them): the same
// values as from their floats, which hold a 16-bit sample exactly.
int load_windowed_pair(const pair_loader& loader, const std::int16_t* ref_frame,
                       const std::int16_t* proc_frame, float* windowed, float* spectra);

} // namespace lorvenk::analysis
