#pragma once

#include <cstdint>

#include "analysis/analysis_params.h"
#include "analysis/band_walk.h"

#ifndef LORVENK_LITERAL_FFT
#include "analysis/pair_loader.h"
#include "analysis/simd_path.h"
#endif

namespace lorvenk::analysis {

// The working buffers of one frame pair's analysis, set up once per measurement.
#ifdef LORVENK_LITERAL_FFT
// The plain analysis with the literal transform: what the fast path is timed against.
struct frame_analysis {
    float ref_spectrum[MAX_FFT_LEN];
    float proc_spectrum[MAX_FFT_LEN];
    float spectra[2 * MAX_FFT_LEN]; // both, interleaved for the band walk
};
#else
// Both frames of a pair are windowed into one interleaved buffer, gathered in bit-reversed
// order through the first steps of the transform and transformed side by side.
struct frame_analysis {
    pair_loader loader;
    alignas(32) float windowed[2 * MAX_FFT_LEN];
    alignas(32) float spectra[2 * MAX_FFT_LEN];
    simd_path path;
};
#endif

void prepare_frame_analysis(const analysis_params& params, frame_analysis& analysis);

// Windows, transforms and walks one frame pair. Both frames hold fft_len samples, zero
// beyond frame_len.
void analyse_frame_pair(frame_analysis& analysis, const analysis_params& params,
                        const float* ref_frame, const float* proc_frame, band_means& means);
// The same from frames of frame_len 16-bit samples, with the same figures.
void analyse_frame_pair(frame_analysis& analysis, const analysis_params& params,
                        const std::int16_t* ref_frame, const std::int16_t* proc_frame,
                        band_means& means);

} // namespace lorvenk::analysis
