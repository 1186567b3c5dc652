#pragma once

#include <cstdint>

#include "lorvenk/lorvenk.h"

// What the outputs of a run are made of, read from the measurement once it has ended.
struct measured_bands {
    int listed;   // bands with figures: the entry's band lines
    int reached;  // bands the walk reaches: the trace's columns and the picture's legend
    lorvenk_band band[LORVENK_BAND_SLOTS];  // figures below `listed`, edges below `reached`
    lorvenk_band_detail detail[LORVENK_BAND_SLOTS];  // below `listed`
    std::int32_t frames_read;
    std::int32_t frames_analysed;
};

measured_bands read_measured_bands(lorvenk_measurement* m);
