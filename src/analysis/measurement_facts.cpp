#include "analysis/measurement_facts.h"

#include "analysis/analysis_params.h"
#include "analysis/band_figures.h"
#include "analysis/wide_range.h"

namespace lorvenk::analysis {

static_assert(BAND_SLOTS == LORVENK_BAND_SLOTS);

bool find_band_bins(float fs, const float* edges, int count, double wide_resolution_hz,
                    band_bins& out) {
    band_table table{};
    for (int j = 0; j < count && j < BAND_SLOTS; ++j) {
        table.edges[j] = edges[j];
    }
    const int wide_len = wide_frame_length(
        fs, wide_resolution_hz > 0.0 ? wide_resolution_hz : DEFAULT_WIDE_RESOLUTION_HZ);
    analysis_params params;
    if (wide_len == 0 ||
        setup_analysis(fs, table, params, wide_first_edge_min(fs, wide_len)).status !=
            setup_status::ok) {
        return false;
    }
    const band_geometry& entry = params.geometry;
    wide_bins wide{};
    find_wide_bins(fs, wide_len, table, entry.bands_reached, wide);
    out = band_bins{};
    out.bands = entry.bands_reached;
    out.entry_bin_hz = params.bin_width;
    out.wide_bin_hz = static_cast<double>(fs) / wide_len;
    for (int b = 0; b < entry.bands_reached; ++b) {
        out.low_hz[b] = lower_edge_of(table, b);
        out.high_hz[b] = table.edges[b];
        out.entry_bins[b] = entry.bin_count[b];
        out.wide_bins[b] = wide.count[b];
    }
    return true;
}

} // namespace lorvenk::analysis
