#include "outputs/picture_layout.h"

#include <algorithm>
#include <cmath>

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

constexpr double HEADER_FIRST_LINE = 50.0;
constexpr double HEADER_LINE = 16.0;
// reference, processed, flags, rate and frames; then the band-edge lines.
constexpr int HEADER_FIXED_LINES = 4;
constexpr double PANEL_HEIGHT = 220.0;
constexpr int LEGEND_COLUMNS = 2;

} // namespace

picture_layout layout_picture(const float* upper_edges, int reached, bool any_absent) {
    picture_layout layout{};
    layout.bands = reached;
    layout.steps = reached > PICTURE_MAX_BARS;
    layout.edge_lines =
        std::max(1, (reached + PICTURE_EDGES_PER_LINE - 1) / PICTURE_EDGES_PER_LINE);
    const double header_bottom =
        HEADER_FIRST_LINE + HEADER_LINE * (HEADER_FIXED_LINES + layout.edge_lines);
    layout.gain_top = header_bottom + 40.0;
    layout.gain_bottom = layout.gain_top + PANEL_HEIGHT;
    layout.time_top = layout.gain_bottom + (layout.steps ? 112.0 : 100.0);
    const int time_rows = (reached + PICTURE_TIME_COLUMNS - 1) / PICTURE_TIME_COLUMNS;
    layout.time_bottom =
        layout.time_top +
        (layout.steps ? PICTURE_TIME_ROW * (time_rows - 1) + PICTURE_TIME_CELL : PANEL_HEIGHT);
    layout.legend_top = layout.time_bottom + 70.0;
    layout.legend_row = any_absent ? 36.0 : 22.0;
    // The bands, and "inactive frames" after them (only drawn with a flag file; the room is
    // kept either way so that the layout does not depend on the flags).
    const int rows = (reached + 1 + LEGEND_COLUMNS - 1) / LEGEND_COLUMNS;
    layout.height = layout.legend_top + layout.legend_row * rows;
    if (reached > 0) {
        layout.low_hz = static_cast<double>(upper_edges[0]) / 2.0;
        layout.high_hz = static_cast<double>(upper_edges[reached - 1]);
    }
    if (!(layout.high_hz > layout.low_hz && layout.low_hz > 0.0)) {
        layout.low_hz = 1.0;
        layout.high_hz = 2.0;
    }
    return layout;
}

picture_layout layout_of_series(const gain_series& series, const measured_bands& bands) {
    bool any_absent = false;
    float upper_edges[LORVENK_BAND_SLOTS] = {};
    for (int b = 0; b < series.bands; ++b) {
        any_absent = any_absent || reference_absent(series, b);
        upper_edges[b] = bands.band[b].high_hz;
    }
    return layout_picture(upper_edges, series.bands, any_absent);
}

double picture_frequency_x(const picture_layout& layout, double hz) {
    const double at = std::log(std::max(hz, layout.low_hz) / layout.low_hz) /
                      std::log(layout.high_hz / layout.low_hz);
    return PICTURE_PLOT_LEFT + at * (PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT);
}

picture_point picture_legend_swatch(const picture_layout& layout, int band) {
    const double column = (PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT) / LEGEND_COLUMNS;
    return {PICTURE_PLOT_LEFT + column * (band % LEGEND_COLUMNS),
            layout.legend_top + layout.legend_row * (band / LEGEND_COLUMNS) - 4.5};
}

bool reference_absent(const gain_series& series, int band) {
    return 2 * static_cast<std::int64_t>(series.ref_floor_frames[band]) >
           static_cast<std::int64_t>(series.analysed_frames);
}

double reference_floor_percent(const gain_series& series, int band) {
    if (series.analysed_frames == 0) {
        return 0.0;
    }
    return 100.0 * series.ref_floor_frames[band] / series.analysed_frames;
}

} // namespace lorvenk::outputs
