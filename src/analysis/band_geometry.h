#pragma once

#include <cstdint>

#include "analysis/band_table.h"

namespace lorvenk::analysis {

// The bins each band takes. They depend on the transform length, the bin width and the
// table alone, so a run walks them once, at set-up, and every frame reads them.
struct band_geometry {
    int first_bin[BAND_SLOTS];
    int bin_count[BAND_SLOTS]; // 0 for a band narrower than a bin
    int bands_reached;
};

// Walks the bands from bin 1 upward with the running bin frequency advanced in single
// precision, as the band sums are taken: a bin whose frequency equals a band's upper edge
// belongs to that band. The walk ends before bin fft_len/2 is passed, at the table's end
// or after the last slot.
void walk_band_geometry(std::uint16_t fft_len, float bin_width, const band_table& bands,
                        band_geometry& geometry);

} // namespace lorvenk::analysis
