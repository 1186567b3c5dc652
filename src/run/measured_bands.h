#pragma once

#include <cstdint>

#include "lorvenk/lorvenk.h"

namespace lorvenk::run {

// What the outputs of a run are made of, read from the measurement once it has ended.
struct measured_bands {
    int listed;  // bands with figures: the entry's band lines
    int reached; // bands the walk reaches: the trace's columns and the picture's legend
    lorvenk_band band[LORVENK_BAND_SLOTS];          // figures below `listed`, edges below `reached`
    lorvenk_band_detail detail[LORVENK_BAND_SLOTS]; // below `listed`
    std::int32_t frames_read;
    std::int32_t frames_analysed;
    // The samples each signal holds, from where the run starts reading it (before a delay
    // drops any); -1 for a stream whose length only reading it to its end would tell. Told
    // (`lengths_differ`) where the two differ by more than one frame.
    std::int64_t reference_samples;
    std::int64_t processed_samples;
    bool lengths_differ;
    bool wide_range;                            // the measurement ran the wide-range analysis
    lorvenk_wide_band wide[LORVENK_BAND_SLOTS]; // below `listed`, with wide_range
    double wide_resolution_hz; // its bin spacing, with wide_range once a band is listed; else NaN
};

measured_bands read_measured_bands(lorvenk_measurement* m);

// Whether a band's figures are numbers: signals too large for the sums leave a total, a ratio
// or a level infinite or NaN. A level or gain that does not exist (NaN where every bin was 0,
// or for a ratio of 0) is no fault.
bool band_is_finite(const lorvenk_band& band, const lorvenk_band_detail& detail);

// Every listed band is finite, and so are its wide-range energies where the analysis ran.
bool figures_are_finite(const measured_bands& bands);

} // namespace lorvenk::run
