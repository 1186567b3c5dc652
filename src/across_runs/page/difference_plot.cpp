#include "across_runs/page/difference_plot.h"

#include <algorithm>
#include <cmath>

#include "across_runs/figure_text.h"
#include "across_runs/page/plot_axes.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

constexpr plot_area AREA{480.0, 74.0, 470.0, 34.0, 250.0};
constexpr double WIDTH = AREA.width;
constexpr double LEFT = AREA.left;
constexpr double RIGHT = AREA.right;
constexpr double TOP = AREA.top;
constexpr double BOTTOM = AREA.bottom;
constexpr const char* BEYOND_COLOUR = "#D55E00";
constexpr const char* WITHIN_COLOUR = "#0072B2";

void diamond(std::string& out, double x, double y, double r, const char* colour) {
    append_svg(out,
               "<path d=\"M%.2f %.2fL%.2f %.2fL%.2f %.2fL%.2f %.2fZ\" fill=\"%s\" "
               "stroke=\"#000\"/>",
               x, y - r, x + r, y, x, y + r, x - r, y, colour);
}

} // namespace

std::string difference_plot(const std::vector<band_difference>& bands, int group,
                            const std::string& group_title) {
    // Band 0, which starts at 0 Hz, is drawn from half its upper edge.
    const frequency_scale f =
        bands.empty() ? frequency_scale{1.0, 2.0}
                      : scale_of_bands(bands.front().mean.high_hz, bands.back().mean.high_hz);
    // Limits symmetric about 0 that hold every finite difference and the tolerance; an
    // infinite mean is drawn at the edge.
    double reach = 0.0;
    bool any_pair = false;
    for (const band_difference& d : bands) {
        const band_mean_difference& m = d.mean;
        any_pair = any_pair || d.pairs > 0;
        reach = std::max(reach, std::isfinite(m.tolerance) ? m.tolerance * 1.5 : 0.0);
        if (d.finite > 0) {
            reach = std::max({reach, std::fabs(d.min), std::fabs(d.max)});
        }
        if (m.has_interval && std::isfinite(m.ci_low) && std::isfinite(m.ci_high)) {
            reach = std::max({reach, std::fabs(m.ci_low), std::fabs(m.ci_high)});
        }
    }
    reach = reach > 0.0 ? reach * 1.05 : 1.0;
    const picture_axis axis = nice_axis(-reach, reach, 6);
    const auto y_of = [&](double v) {
        return axis_y(std::clamp(v, axis.lo, axis.hi), axis, TOP, BOTTOM);
    };
    const double height = BOTTOM + 84.0;

    std::string out;
    append_svg(out,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"differences\" width=\"%.0f\" "
               "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" role=\"img\">\n<title>",
               WIDTH, height, WIDTH, height);
    out += group_title;
    out += ": the paired differences per band</title>\n";
    append_svg(out, "<text class=\"plot-title\" x=\"%.1f\" y=\"20\" text-anchor=\"middle\">",
               WIDTH / 2.0);
    out += group_title;
    out += "</text>\n";
    draw_value_ticks(out, AREA, axis, "difference (dB)", true);
    draw_frequency_ticks(out, AREA, f);
    // The tolerance of every band, shaded around 0.
    for (const band_difference& d : bands) {
        const double x0 = frequency_x(AREA, f, d.mean.low_hz);
        const double x1 = frequency_x(AREA, f, d.mean.high_hz);
        const double t = std::isfinite(d.mean.tolerance) ? d.mean.tolerance : axis.hi;
        append_svg(out,
                   "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"#009E73\" "
                   "fill-opacity=\"0.13\"/>\n",
                   x0, y_of(t), x1 - x0, y_of(-t) - y_of(t));
    }
    for (const band_difference& d : bands) {
        const band_mean_difference& m = d.mean;
        const double x0 = frequency_x(AREA, f, m.low_hz);
        const double x1 = frequency_x(AREA, f, m.high_hz);
        const double x = (x0 + x1) / 2.0;
        const double half = std::clamp((x1 - x0) * 0.3, 2.0, 9.0);
        const char* colour = d.beyond ? BEYOND_COLOUR : WITHIN_COLOUR;
        append_svg(out, "<g data-mark=\"\" data-group=\"%d\" data-band=\"%d\"%s>", group, m.band,
                   d.beyond ? " class=\"beyond\"" : "");
        append_svg(out, "<title>band %d (%.9g-%.9g Hz): ", m.band, m.low_hz, m.high_hz);
        if (d.pairs == 0) {
            out += "no pair";
        } else {
            append_svg(out, "n %d", m.n);
            if (m.has_mean) {
                out += ", mean ";
                append_figure_text(out, true, m.mean_difference, "", true);
                out += " dB";
            }
            if (m.has_interval) {
                out += ", 95 % interval ";
                append_figure_text(out, true, m.ci_low, "", true);
                out += " to ";
                append_figure_text(out, true, m.ci_high, "", true);
            }
            if (d.finite > 0) {
                append_svg(out, ", min %+.6f, max %+.6f", d.min, d.max);
            }
            append_svg(out, ", tolerance %.6f; %d of %d pairs beyond", m.tolerance, d.pairs_beyond,
                       d.pairs);
        }
        out += d.beyond ? "; the mean is beyond the tolerance</title>" : "</title>";
        // The whole band as the mark's area, so that its title shows anywhere over it.
        append_svg(out,
                   "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" fill=\"#fff\" "
                   "fill-opacity=\"0\"/>",
                   x0, TOP, x1 - x0, BOTTOM - TOP);
        if (d.finite > 0) {
            append_svg(out,
                       "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#666\"/>", x,
                       y_of(d.max), x, y_of(d.min));
        }
        if (m.has_interval) {
            append_svg(out,
                       "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" "
                       "fill-opacity=\"0.35\" stroke=\"%s\"/>",
                       x - half, y_of(m.ci_high), 2.0 * half,
                       std::max(y_of(m.ci_low) - y_of(m.ci_high), 1.0), colour, colour);
        }
        const double y = y_of(m.has_mean ? m.mean_difference : 0.0);
        if (d.beyond) {
            diamond(out, x, y, 6.0, colour);
        } else if (m.has_mean) {
            append_svg(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"3.5\" fill=\"%s\"/>", x, y,
                       colour);
        }
        out += "</g>\n";
    }
    if (!any_pair) {
        append_svg(out,
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">no run of this group has "
                   "a baseline record</text>\n",
                   (LEFT + RIGHT) / 2.0, (TOP + BOTTOM) / 2.0 - 10.0);
    }
    draw_area_frame(out, AREA);
    // The key, in two rows.
    const double key_y = BOTTOM + 52.0;
    const double left = LEFT - 40.0;
    append_svg(out,
               "<g class=\"key\"><rect x=\"%.1f\" y=\"%.1f\" width=\"18\" height=\"12\" "
               "fill=\"#009E73\" fill-opacity=\"0.2\"/><text x=\"%.1f\" y=\"%.1f\">tolerance</text>"
               "<circle cx=\"%.1f\" cy=\"%.1f\" r=\"3.5\" fill=\"%s\"/><text x=\"%.1f\" "
               "y=\"%.1f\">mean</text>"
               "<rect x=\"%.1f\" y=\"%.1f\" width=\"10\" height=\"14\" fill=\"%s\" "
               "fill-opacity=\"0.35\" stroke=\"%s\"/><text x=\"%.1f\" y=\"%.1f\">95 %% "
               "interval</text>"
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#666\"/><text "
               "x=\"%.1f\" y=\"%.1f\">min to max</text>",
               left, key_y - 10.0, left + 24.0, key_y, left + 104.0, key_y - 4.0, WITHIN_COLOUR,
               left + 114.0, key_y, left + 168.0, key_y - 11.0, WITHIN_COLOUR, WITHIN_COLOUR,
               left + 184.0, key_y, left + 290.0, key_y - 12.0, left + 290.0, key_y + 2.0,
               left + 298.0, key_y);
    diamond(out, left + 9.0, key_y + 16.0, 6.0, BEYOND_COLOUR);
    append_svg(out, "<text x=\"%.1f\" y=\"%.1f\">mean beyond the tolerance</text></g>\n",
               left + 24.0, key_y + 20.0);
    out += "</svg>\n";
    return out;
}

} // namespace lorvenk::across_runs
