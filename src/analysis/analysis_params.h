#pragma once

#include <cstdint>

#include "analysis/band_geometry.h"
#include "analysis/band_table.h"
#include "analysis/measurement_facts.h"

namespace lorvenk::analysis {

// The largest transform an accepted rate needs: 2048 points at 88200 and 96000 Hz.
constexpr int MAX_FFT_LEN = 2048;

struct analysis_params {
    std::uint16_t frame_len;
    std::uint16_t fft_order;
    std::uint16_t fft_len;
    float bin_width;
    float window[MAX_FFT_LEN];
    band_geometry geometry; // of the clamped table
};

enum class setup_status {
    ok,
    bad_order,      // an edge not above its predecessor
    no_bands,       // the table's first slot is 0
    low_resolution, // the first edge lies below two bins of frame resolution
    empty_band,     // a band the walk reaches receives no bin
};

// What a failed set-up reports: the two edges that its warning names.
struct setup_fault {
    setup_status status;
    float lower;
    float upper;
};

// Derives the run's parameters from the sampling rate, checks the band table, clamps it to
// half the sampling rate in place and walks its geometry. Stops at the first failed check.
// `low_edge_ok` > 0: a first edge below two bins of frame resolution is accepted from there
// on (the wide-range analysis resolves it).
setup_fault setup_analysis(float fs, band_table& bands, analysis_params& params,
                           double low_edge_ok = 0.0);

} // namespace lorvenk::analysis
