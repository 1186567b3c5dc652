#include "app/coarse_bands.h"

#include "analysis/analysis_params.h"
#include "analysis/band_figures.h"
#include "analysis/wide_range.h"

using namespace lorvenk::analysis;

namespace lorvenk::app {

void warn_of_coarse_bands(std::FILE* out, float fs, const band_list& bands) {
    band_table table{};
    for (int j = 0; j < bands.count; ++j) {
        table.edges[j] = bands.edges[j];
    }
    analysis_params params;
    if (setup_analysis(fs, table, params).status != setup_status::ok) {
        return;
    }
    const band_geometry& entry = params.geometry;
    const int wide_len = wide_frame_length(fs);
    wide_bins wide{};
    find_wide_bins(fs, wide_len, table, entry.bands_reached, wide);
    for (int b = 0; b < entry.bands_reached; ++b) {
        if (entry.bin_count[b] >= FEW_BINS) {
            continue;
        }
        std::fprintf(out,
                     "Warning: band %2i (%5.0f Hz - %5.0f Hz) holds only %d bins of %.2f Hz in "
                     "the entry's analysis; -w gives it %d bins of %.2f Hz\n",
                     b, static_cast<double>(lower_edge_of(table, b)),
                     static_cast<double>(table.edges[b]), entry.bin_count[b],
                     static_cast<double>(params.bin_width), wide.count[b],
                     static_cast<double>(fs) / wide_len);
    }
}

} // namespace lorvenk::app
