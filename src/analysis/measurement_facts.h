#pragma once

#include <cstdint>

#include "analysis/rate_list.h"
#include "lorvenk/lorvenk.h"

namespace lorvenk::analysis {

// What the layers above the measurement know of it beyond the C interface: the rates it
// takes (and their texts, from rate_list.h), a frame's length, the default thread count and
// the bins a band table gets. The only header of src/analysis that another layer includes.

// The sampling rates the measurement accepts, in Hz, ascending.
constexpr int ACCEPTED_RATE_COUNT = 11;
constexpr float ACCEPTED_RATES[ACCEPTED_RATE_COUNT] = {8000,  11025, 12000, 16000, 22050, 24000,
                                                       32000, 44100, 48000, 88200, 96000};

// Compared on the single-precision value, so 8e3 and 8000.0001 count as 8000.
bool is_accepted_rate(float fs);

// Samples in one 20 ms frame at `fs` Hz, rounded to the nearest sample.
inline std::uint16_t frame_length_at(float fs) {
    return static_cast<std::uint16_t>(static_cast<double>(fs) / 50 + 0.5);
}

// The threads a measurement uses by default: the CPUs this process may run on, at most
// LORVENK_DEFAULT_THREAD_LIMIT.
int default_thread_count();

// The bins a band table gets at a rate, in the entry's analysis and in the wide-range one.
struct band_bins {
    int bands;                        // bands the entry's walk reaches
    float low_hz[LORVENK_BAND_SLOTS]; // edges of the clamped table
    float high_hz[LORVENK_BAND_SLOTS];
    int entry_bins[LORVENK_BAND_SLOTS]; // bins of the entry's analysis
    float entry_bin_hz;                 // their spacing
    int wide_bins[LORVENK_BAND_SLOTS];  // bins of a wide-range frame
    double wide_bin_hz;                 // their spacing
};

// The bins of the `count` upper edges at `fs`, with wide-range bins of at most
// `wide_resolution_hz` (0: the default); false where the table fails the set-up's checks
// (lorvenk_create_wide tells why).
bool find_band_bins(float fs, const float* edges, int count, double wide_resolution_hz,
                    band_bins& out);

} // namespace lorvenk::analysis
