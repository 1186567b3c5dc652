/*
 * Copies figures, band edges and frame counts out of a measurement into one plain struct that
 * starts zeroed.
 */
#include "report/measured_bands.h"

measured_bands read_measured_bands(lorvenk_measurement* m) {
    measured_bands out{};
    out.listed = lorvenk_bands_listed(m);
    out.reached = lorvenk_bands_reached(m);
    for (int b = 0; b < out.reached; ++b) {
        // The order of the tests keeps bands past `listed` from being asked for figures. If either
        // call fails, both halves are reset, so no band keeps figures without its detail.
        if (b >= out.listed || lorvenk_get_band(m, b, &out.band[b]) != LORVENK_OK ||
            lorvenk_get_band_detail(m, b, &out.detail[b]) != LORVENK_OK) {
            out.detail[b] = lorvenk_band_detail{};
            out.band[b] = lorvenk_band{};
            out.band[b].band = b;
            lorvenk_get_band_edges(m, b, &out.band[b].low_hz, &out.band[b].high_hz);
        }
    }
    lorvenk_get_frames(m, &out.frames_read, &out.frames_analysed);
    return out;
}
