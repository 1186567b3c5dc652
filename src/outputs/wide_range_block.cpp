#include "outputs/wide_range_block.h"

#include <cmath>

#include "outputs/append_format.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

// Past this, the entry's figure says more about its own analysis than about the signal.
constexpr double LIMITED_BY_ANALYSIS_DB = 1.0;

} // namespace

std::string format_wide_range_block(const measured_bands& bands) {
    std::string out;
    if (!bands.wide_range || bands.listed == 0) {
        return out;
    }
    append_format(out,
                  "Wide-range figures (Blackman-Harris window, %d-point frames, half overlap):\n",
                  bands.wide[0].frame_length);
    for (int b = 0; b < bands.listed; ++b) {
        const lorvenk_band& r = bands.band[b];
        const double wide = bands.wide[b].gain_db;
        append_format(out, "Wide-range ratio for band %2i (%5.0f Hz - %5.0f Hz) = ", r.band,
                      static_cast<double>(r.low_hz), static_cast<double>(r.high_hz));
        if (std::isnan(wide)) {
            out += "       n/a";
        } else if (std::isinf(wide)) {
            out += "      -inf dB";
        } else {
            append_format(out, "%+10.6f dB", wide);
        }
        const double precise = bands.detail[b].gain_db_precise;
        if (!std::isnan(wide) && !std::isnan(precise) &&
            std::fabs(precise - wide) > LIMITED_BY_ANALYSIS_DB) {
            out += "  (entry figure limited by its analysis)";
        }
        out += '\n';
    }
    return out;
}

} // namespace lorvenk::outputs
