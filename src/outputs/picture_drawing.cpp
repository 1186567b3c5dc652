#include "outputs/picture_drawing.h"

#include <algorithm>
#include <cmath>

#include "outputs/utf8_sequence.h"

namespace lorvenk::outputs {

namespace {

const char* const PALETTE[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                               "#8c564b", "#e377c2", "#393b79", "#bcbd22", "#17becf"};
constexpr int PALETTE_SIZE = sizeof PALETTE / sizeof PALETTE[0];
const char* const DASHES[] = {"", "9 4", "2 4"};
constexpr int DASH_COUNT = sizeof DASHES / sizeof DASHES[0];

// U+FFFE and U+FFFF are valid UTF-8 but not characters XML may hold.
bool is_xml_noncharacter(const unsigned char* p, int len) {
    return len == 3 && p[0] == 0xEF && p[1] == 0xBF && (p[2] == 0xBE || p[2] == 0xBF);
}

} // namespace

void append_xml_text(std::string& out, const char* text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int len = utf8_multibyte_length(p);
            if (len > 0 && !is_xml_noncharacter(p, len)) {
                out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
                p += len;
                continue;
            }
        }
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            if (c < 0x20 || c >= 0x7F) {
                append_svg(out, "\\x%02X", static_cast<unsigned>(c));
            } else {
                out += static_cast<char>(c);
            }
        }
        ++p;
    }
}

picture_axis nice_axis(double lo, double hi, int target_ticks) {
    if (!(hi - lo >= 1e-9)) {
        lo -= 1.0;
        hi += 1.0;
    }
    const double raw = (hi - lo) / target_ticks;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    const double norm = raw / magnitude;
    const double step = (norm < 1.5 ? 1.0 : norm < 3.0 ? 2.0 : norm < 7.0 ? 5.0 : 10.0) * magnitude;
    return {std::floor(lo / step) * step, std::ceil(hi / step) * step, step};
}

picture_axis gain_axis(double lo, double hi) {
    lo = std::min(lo, 0.0);
    hi = std::max(hi, 0.0);
    if (hi - lo < 2.0) {
        const double mid = (hi + lo) / 2.0;
        lo = std::min(lo, mid - 1.0);
        hi = std::max(hi, mid + 1.0);
    }
    const double room = (hi - lo) * 0.12;
    return nice_axis(lo < 0.0 ? lo - room : lo, hi > 0.0 ? hi + room : hi, 6);
}

double axis_y(double value, const picture_axis& axis, double top, double bottom) {
    return bottom - (value - axis.lo) / (axis.hi - axis.lo) * (bottom - top);
}

void draw_value_grid(std::string& out, const picture_axis& axis, double top, double bottom) {
    const int ticks = static_cast<int>(std::lround((axis.hi - axis.lo) / axis.step));
    for (int i = 0; i <= ticks; ++i) {
        const double v = axis.lo + i * axis.step;
        const double y = axis_y(v, axis, top, bottom);
        append_svg(out,
                   "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n"
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n",
                   PICTURE_PLOT_LEFT, y, PICTURE_PLOT_RIGHT, y, PICTURE_PLOT_LEFT - 6.0, y + 4.0,
                   std::fabs(v) < axis.step * 1e-6 ? 0.0 : v);
    }
    const double mid = (top + bottom) / 2.0;
    append_svg(out,
               "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
               "transform=\"rotate(-90 %.1f %.1f)\">gain (dB)</text>\n",
               PICTURE_PLOT_LEFT - 48.0, mid, PICTURE_PLOT_LEFT - 48.0, mid);
}

void draw_plot_frame(std::string& out, double top, double bottom) {
    append_svg(out,
               "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
               "stroke=\"#808080\"/>\n",
               PICTURE_PLOT_LEFT, top, PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT, bottom - top);
}

void draw_hatching(std::string& out, double x0, double y0, double x1, double y1, const char* colour,
                   double opacity) {
    constexpr double SPACING = 6.0;
    if (!(x1 - x0 > 0.0 && y1 - y0 > 0.0)) {
        return;
    }
    append_svg(out, "<path fill=\"none\" stroke=\"%s\" stroke-opacity=\"%.2f\" d=\"", colour,
               opacity);
    // Lines of x - y = c, rising to the right, each clipped to the rectangle.
    const double first = std::ceil((x0 - y1) / SPACING) * SPACING;
    for (double c = first; c < x1 - y0; c += SPACING) {
        const double ya = std::max(y0, x0 - c);
        const double yb = std::min(y1, x1 - c);
        if (yb > ya) {
            append_svg(out, "M%.2f %.2f L%.2f %.2f ", ya + c, ya, yb + c, yb);
        }
    }
    out += "\"/>\n";
}

picture_band_style band_style(int band) {
    return {PALETTE[band % PALETTE_SIZE], DASHES[(band / PALETTE_SIZE) % DASH_COUNT]};
}

std::string dash_attribute(const picture_band_style& style) {
    if (style.dash[0] == '\0') {
        return std::string();
    }
    return std::string(" stroke-dasharray=\"") + style.dash + "\"";
}

} // namespace lorvenk::outputs
