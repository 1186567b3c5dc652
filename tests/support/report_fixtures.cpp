#include "report_fixtures.h"

#include <cmath>

#include "analysis/band_figures.h"

using namespace lorvenk::analysis;
using namespace lorvenk::run;

measured_bands bands_of_totals(const std::vector<std::pair<float, float>>& totals,
                               const std::vector<float>& upper_edges, std::int32_t frames_read,
                               std::int32_t frames_analysed) {
    measured_bands out{};
    out.listed = static_cast<int>(totals.size());
    out.reached = static_cast<int>(upper_edges.size());
    out.frames_read = frames_read;
    out.frames_analysed = frames_analysed;
    for (int b = 0; b < out.reached; ++b) {
        lorvenk_band& band = out.band[b];
        band.band = b;
        band.low_hz = b == 0 ? 0.0f : upper_edges[b - 1];
        band.high_hz = upper_edges[b];
        if (b < out.listed) {
            band.ref_total = totals[b].first;
            band.proc_total = totals[b].second;
            const band_figures f = figures_of(band.ref_total, band.proc_total);
            band.ratio = f.ratio;
            band.gain_db = f.gain_db;
            band.change_percent = f.change_percent;
            lorvenk_band_detail& detail = out.detail[b];
            detail.band = b;
            detail.ref_precise_total = band.ref_total;
            detail.proc_precise_total = band.proc_total;
            detail.ratio_precise = detail.proc_precise_total / detail.ref_precise_total;
            detail.gain_db_precise = 10.0 * std::log10(detail.ratio_precise);
            detail.ref_level_dbfs = NAN;
            detail.proc_level_dbfs = NAN;
        }
    }
    return out;
}
