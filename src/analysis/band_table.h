#pragma once

namespace lorvenk::analysis {

// Upper band edges in Hz, ascending, ending at the first slot that holds 0.
// Band b spans from the previous edge (0 Hz for band 0) to edges[b].

constexpr int BAND_SLOTS = 25;

struct band_table {
    float edges[BAND_SLOTS];
};

// The compiled-in table: 4000, 8000, 16000, 20000 Hz.
band_table shipped_band_table();

} // namespace lorvenk::analysis
