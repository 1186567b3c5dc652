#pragma once

#include <cstdarg>
#include <string>

#include "outputs/append_format.h"

namespace lorvenk::outputs {

// Pieces that both panels of the gain picture draw with.

// The plot areas span these columns, so both panels share one horizontal frame.
constexpr double PICTURE_PLOT_LEFT = 80.0;
constexpr double PICTURE_PLOT_RIGHT = 920.0;

// One printf-style SVG element or two, appended to `out`. Paths given by the user go through
// append_xml_text instead, since they have no length limit.
[[gnu::format(printf, 2, 3)]] inline void append_svg(std::string& out, const char* format, ...) {
    va_list values;
    va_start(values, format);
    append_vformat<512>(out, format, values);
    va_end(values);
}

// `text` as XML character data. Markup characters become entities; valid UTF-8 is kept; a
// control character or a byte that is not part of valid UTF-8 is shown as \xNN, since XML
// cannot carry it and the reader should still see that it is there.
void append_xml_text(std::string& out, const char* text);

// A value axis: the range rounded out to whole steps of 1, 2 or 5 times a power of ten.
struct picture_axis {
    double lo;
    double hi;
    double step;
};

picture_axis nice_axis(double lo, double hi, int target_ticks);

// The range of dB values to show: always holds 0 and spans at least 2 dB, with some room
// around the extremes for the value labels.
picture_axis gain_axis(double lo, double hi);

double axis_y(double value, const picture_axis& axis, double top, double bottom);

// Horizontal grid lines with their values, and the axis title "gain (dB)".
void draw_value_grid(std::string& out, const picture_axis& axis, double top, double bottom);

void draw_plot_frame(std::string& out, double top, double bottom);

// Diagonal hatching that fills the rectangle, as one path in `colour`.
void draw_hatching(std::string& out, double x0, double y0, double x1, double y1, const char* colour,
                   double opacity);

// Band b's colour and dash: ten colours, each solid, then dashed, then dotted, so up to 30
// bands differ from each other. The dash is "" for a solid line, else a stroke-dasharray.
struct picture_band_style {
    const char* colour;
    const char* dash;
};

picture_band_style band_style(int band);

// ` stroke-dasharray="…"` for a dashed style, else nothing.
std::string dash_attribute(const picture_band_style& style);

} // namespace lorvenk::outputs
