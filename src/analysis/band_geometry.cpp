#include "analysis/band_geometry.h"

namespace lorvenk::analysis {

void walk_band_geometry(std::uint16_t fft_len, float bin_width, const band_table& bands,
                        band_geometry& geometry) {
    geometry = band_geometry{};
    const int n = fft_len;
    int k = 1;
    float f = bin_width;
    int b = 0;
    do {
        geometry.first_bin[b] = k;
        while (f <= bands.edges[b]) {
            ++k;
            f = static_cast<float>(static_cast<double>(f) + static_cast<double>(bin_width));
        }
        geometry.bin_count[b] = k - geometry.first_bin[b];
        // The slot count is tested first, which keeps edges[b] within the table.
        ++b;
    } while (b < BAND_SLOTS && k < n - k && bands.edges[b] != 0.0f);
    geometry.bands_reached = b;
}

} // namespace lorvenk::analysis
