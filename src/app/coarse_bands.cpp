#include "app/coarse_bands.h"

#include "analysis/measurement_facts.h"

using namespace lorvenk::run;

namespace lorvenk::app {

void warn_of_coarse_bands(std::FILE* out, float fs, const band_list& bands, bool wide_range,
                          double wide_resolution_hz) {
    analysis::band_bins bins;
    if (!analysis::find_band_bins(fs, bands.edges, bands.count, wide_resolution_hz, bins)) {
        return;
    }
    for (int b = 0; b < bins.bands; ++b) {
        if (bins.entry_bins[b] >= FEW_BINS) {
            continue;
        }
        std::fprintf(out,
                     wide_range ? "Note: band %2i (%5.0f Hz - %5.0f Hz) holds only %d bins of "
                                  "%.2f Hz in the entry's analysis; its wide-range figure, of "
                                  "%d bins of %.2f Hz, covers it\n"
                                : "Warning: band %2i (%5.0f Hz - %5.0f Hz) holds only %d bins of "
                                  "%.2f Hz in the entry's analysis; -w gives it %d bins of "
                                  "%.2f Hz\n",
                     b, static_cast<double>(bins.low_hz[b]), static_cast<double>(bins.high_hz[b]),
                     bins.entry_bins[b], static_cast<double>(bins.entry_bin_hz), bins.wide_bins[b],
                     bins.wide_bin_hz);
    }
}

} // namespace lorvenk::app
