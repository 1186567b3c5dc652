#include "analysis/band_figures.h"

#include <cmath>

namespace lorvenk::analysis {

band_figures figures_of(float ref_total, float proc_total) {
    band_figures f{};
    f.ratio = static_cast<float>(static_cast<double>(proc_total) / static_cast<double>(ref_total));
    // A ratio of 0 gives -50 dB here.
    f.gain_db = 10.0 * std::log10(static_cast<double>(f.ratio) + RATIO_BIAS);
    f.change_percent = (static_cast<double>(f.ratio) - 1.0) * 100.0;
    return f;
}

float lower_edge_of(const band_table& bands, int band) {
    return band == 0 ? 0.0f : bands.edges[band - 1];
}

} // namespace lorvenk::analysis
