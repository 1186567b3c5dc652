#include "across_runs/page/plot_axes.h"

#include <algorithm>
#include <cmath>

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

frequency_scale scale_of_bands(double first_upper, double last_upper) {
    const frequency_scale scale{first_upper / 2.0, last_upper};
    if (!(scale.high > scale.low && scale.low > 0.0)) {
        return frequency_scale{1.0, 2.0};
    }
    return scale;
}

double frequency_x(const plot_area& area, const frequency_scale& scale, double hz) {
    const double at =
        std::log(std::max(hz, scale.low) / scale.low) / std::log(scale.high / scale.low);
    return area.left + at * (area.right - area.left);
}

void draw_frequency_ticks(std::string& out, const plot_area& area, const frequency_scale& scale) {
    const int first = static_cast<int>(std::floor(std::log10(scale.low)));
    const int last = static_cast<int>(std::ceil(std::log10(scale.high)));
    for (int d = first; d <= last; ++d) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double hz = m * std::pow(10.0, d);
            if (hz < scale.low * (1.0 - 1e-9) || hz > scale.high * (1.0 + 1e-9)) {
                continue;
            }
            const double x = frequency_x(area, scale, hz);
            append_svg(out,
                       "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n"
                       "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%g%s</text>\n",
                       x, area.top, x, area.bottom, m == 1.0 ? "#c8c8c8" : "#ececec", x,
                       area.bottom + 16.0, hz >= 1000.0 ? hz / 1000.0 : hz,
                       hz >= 1000.0 ? "k" : "");
        }
    }
    append_svg(out,
               "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">frequency (Hz, logarithmic)"
               "</text>\n",
               (area.left + area.right) / 2.0, area.bottom + 33.0);
}

void draw_value_ticks(std::string& out, const plot_area& area, const picture_axis& axis,
                      const char* title, bool signed_values) {
    const int ticks = static_cast<int>(std::lround((axis.hi - axis.lo) / axis.step));
    for (int i = 0; i <= ticks; ++i) {
        const double v = axis.lo + i * axis.step;
        const double y = axis_y(v, axis, area.top, area.bottom);
        const bool zero = std::fabs(v) < axis.step * 1e-6;
        append_svg(out,
                   "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n"
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%s%g</text>\n",
                   area.left, y, area.right, y, zero ? "#000" : "#e4e4e4", area.left - 5.0, y + 4.0,
                   signed_values && v > 0.0 && !zero ? "+" : "", zero ? 0.0 : v);
    }
    const double mid = (area.top + area.bottom) / 2.0;
    append_svg(out,
               "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
               "transform=\"rotate(-90 %.1f %.1f)\">%s</text>\n",
               16.0, mid, 16.0, mid, title);
}

void draw_area_frame(std::string& out, const plot_area& area) {
    append_svg(out,
               "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
               "stroke=\"#808080\"/>\n",
               area.left, area.top, area.right - area.left, area.bottom - area.top);
}

} // namespace lorvenk::across_runs
