#include "run/measured_bands.h"

#include <cmath>

namespace lorvenk::run {

measured_bands read_measured_bands(lorvenk_measurement* m) {
    measured_bands out{};
    out.listed = lorvenk_bands_listed(m);
    out.reached = lorvenk_bands_reached(m);
    for (int b = 0; b < out.reached; ++b) {
        if (b >= out.listed || lorvenk_get_band(m, b, &out.band[b]) != LORVENK_OK ||
            lorvenk_get_band_detail_sized(m, b, &out.detail[b], sizeof out.detail[b]) !=
                LORVENK_OK) {
            out.detail[b] = lorvenk_band_detail{};
            out.band[b] = lorvenk_band{};
            out.band[b].band = b;
            lorvenk_get_band_edges(m, b, &out.band[b].low_hz, &out.band[b].high_hz);
        }
    }
    lorvenk_wide_band first{};
    const lorvenk_error wide = lorvenk_get_wide_band_sized(m, 0, &first, sizeof first);
    out.wide_range = wide != LORVENK_ERROR_NO_WIDE_RANGE;
    out.wide_resolution_hz = wide == LORVENK_OK ? first.resolution_hz : static_cast<double>(NAN);
    for (int b = 0; out.wide_range && b < out.listed; ++b) {
        lorvenk_get_wide_band_sized(m, b, &out.wide[b], sizeof out.wide[b]);
    }
    lorvenk_get_frames(m, &out.frames_read, &out.frames_analysed);
    return out;
}

bool band_is_finite(const lorvenk_band& band, const lorvenk_band_detail& detail) {
    // isfinite refuses NaN and infinity alike, while !isinf lets NaN pass, as the precise gain and
    // the levels may not exist.
    return std::isfinite(band.ref_total) && std::isfinite(band.proc_total) &&
           std::isfinite(band.ratio) && std::isfinite(band.gain_db) &&
           std::isfinite(band.change_percent) && std::isfinite(detail.ref_precise_total) &&
           std::isfinite(detail.proc_precise_total) && std::isfinite(detail.ratio_precise) &&
           !std::isinf(detail.gain_db_precise) && !std::isinf(detail.ref_level_dbfs) &&
           !std::isinf(detail.proc_level_dbfs);
}

bool figures_are_finite(const measured_bands& bands) {
    for (int b = 0; b < bands.listed; ++b) {
        if (!band_is_finite(bands.band[b], bands.detail[b])) {
            return false;
        }
        if (bands.wide_range && (!std::isfinite(bands.wide[b].ref_energy) ||
                                 !std::isfinite(bands.wide[b].proc_energy))) {
            return false;
        }
    }
    return true;
}

} // namespace lorvenk::run
