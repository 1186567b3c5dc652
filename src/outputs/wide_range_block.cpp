#include "outputs/wide_range_block.h"

#include <cmath>

#include "outputs/append_format.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

// Past this, the entry's figure says more about its own analysis than about the signal.
constexpr double LIMITED_BY_ANALYSIS_DB = 1.0;
// Two bins of the entry's analysis at every rate: a first edge below it is refused without -w.
constexpr double ENTRY_LOWEST_EDGE_HZ = 100.0;

} // namespace

std::string format_wide_range_block(const measured_bands& bands) {
    std::string out;
    if (!bands.wide_range || bands.listed == 0) {
        return out;
    }
    append_format(out,
                  "Wide-range figures (7-term Blackman-Harris window, %d-point frames, bins of "
                  "%.3f Hz, a frame every %d samples):\n",
                  bands.wide[0].frame_length, bands.wide[0].resolution_hz,
                  bands.wide[0].frame_length / 8);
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
        // A band below two bins of the entry's resolution is one its analysis cannot read.
        const bool below_entry = b == 0 && static_cast<double>(r.high_hz) < ENTRY_LOWEST_EDGE_HZ;
        if (below_entry || (!std::isnan(wide) && !std::isnan(precise) &&
                            std::fabs(precise - wide) > LIMITED_BY_ANALYSIS_DB)) {
            out += "  (entry figure limited by its analysis)";
        }
        if (bands.wide[b].limited != 0) {
            out += "  (wide figure limited by leakage across a band edge)";
        }
        out += '\n';
    }
    return out;
}

} // namespace lorvenk::outputs
