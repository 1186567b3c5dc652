#include "outputs/picture_gain_panel.h"

#include <algorithm>
#include <cmath>

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

constexpr double PLOT_WIDTH = PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT;
// Wide enough for "no reference signal in 100 % of frames" in the note's font.
constexpr double NOTE_WIDTH = 230.0;
// An upright value label ("-12.3" in 10 pixel text): its width across the axis and its length.
constexpr double UPRIGHT_WIDTH = 11.0;
constexpr double UPRIGHT_LENGTH = 30.0;

double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

struct final_gains {
    int listed;
    const lorvenk_band* ratios;
    picture_axis axis;
};

// The axis covers the bands that had reference signal; a band without it is drawn clipped to
// the axis, so that a figure set by the floor does not squeeze the others.
final_gains gather_final_gains(const gain_series& series, const measured_bands& bands) {
    final_gains gains{};
    gains.listed = bands.listed;
    gains.ratios = bands.band;
    bool any_heard = false;
    for (int b = 0; b < gains.listed; ++b) {
        any_heard = any_heard || !reference_absent(series, b);
    }
    double lo = 0.0;
    double hi = 0.0;
    for (int b = 0; b < gains.listed; ++b) {
        if (any_heard && reference_absent(series, b)) {
            continue;
        }
        lo = std::min(lo, finite_or_zero(gains.ratios[b].gain_db));
        hi = std::max(hi, finite_or_zero(gains.ratios[b].gain_db));
    }
    gains.axis = gain_axis(lo, hi);
    return gains;
}

double clipped_gain(const final_gains& gains, int band) {
    return std::clamp(finite_or_zero(gains.ratios[band].gain_db), gains.axis.lo, gains.axis.hi);
}

void panel_title(std::string& out, const picture_layout& layout) {
    append_svg(out,
               "<text x=\"%d\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"16\">"
               "Final gain per band (processed / reference)</text>\n",
               PICTURE_WIDTH / 2, layout.gain_top - 18.0);
}

void zero_line(std::string& out, double zero_y) {
    append_svg(out,
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\" "
               "stroke-width=\"1.5\"/>\n",
               PICTURE_PLOT_LEFT, zero_y, PICTURE_PLOT_RIGHT, zero_y);
}

void floor_note(std::string& out, const gain_series& series, int band, double x, double y,
                const char* anchor) {
    append_svg(out,
               "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\" font-size=\"10\" fill=\"#505050\">"
               "no reference signal in %.0f %% of frames</text>\n",
               x, y, anchor, reference_floor_percent(series, band));
}

void bar_panel(std::string& out, const picture_layout& layout, const gain_series& series,
               const final_gains& gains) {
    const double top = layout.gain_top;
    const double bottom = layout.gain_bottom;
    const double slot = PLOT_WIDTH / std::max(gains.listed, 1);
    const double bar_width = std::min(slot * 0.6, 140.0);
    const double zero_y = axis_y(0.0, gains.axis, top, bottom);
    bool tiny[LORVENK_BAND_SLOTS] = {};
    for (int b = 0; b < gains.listed; ++b) {
        const picture_band_style style = band_style(b);
        const double x0 = PICTURE_PLOT_LEFT + slot * (b + 0.5) - bar_width / 2.0;
        const double y = axis_y(clipped_gain(gains, b), gains.axis, top, bottom);
        const double bar_top = std::min(y, zero_y);
        const double height = std::fabs(y - zero_y);
        tiny[b] = height < 1.0;
        if (tiny[b]) {
            continue;
        }
        if (reference_absent(series, b)) {
            append_svg(out,
                       "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\" "
                       "fill-opacity=\"0.25\" stroke=\"%s\" stroke-dasharray=\"4 3\"/>\n",
                       x0, bar_top, bar_width, height, style.colour, style.colour);
            draw_hatching(out, x0, bar_top, x0 + bar_width, bar_top + height, style.colour, 1.0);
        } else {
            append_svg(out,
                       "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                       x0, bar_top, bar_width, height, style.colour);
        }
    }
    zero_line(out, zero_y);
    for (int b = 0; b < gains.listed; ++b) {
        const lorvenk_band& r = gains.ratios[b];
        const bool absent = reference_absent(series, b);
        const double centre = PICTURE_PLOT_LEFT + slot * (b + 0.5);
        if (tiny[b]) {
            // Under a pixel the bar would vanish: a mark across the zero line keeps it seen.
            append_svg(out,
                       "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"3\" fill=\"%s\"%s/>\n",
                       centre - bar_width / 2.0, zero_y - 1.5, bar_width, band_style(b).colour,
                       absent ? " fill-opacity=\"0.35\"" : "");
        }
        const double y = axis_y(clipped_gain(gains, b), gains.axis, top, bottom);
        const double gain = finite_or_zero(r.gain_db);
        const double label_y =
            gain >= 0.0 ? std::max(y - 6.0, top + 14.0) : std::min(y + 15.0, bottom - 4.0);
        append_svg(out,
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%+.2f dB</text>\n"
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">band %d</text>\n"
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.0f - %.0f Hz</text>\n",
                   centre, label_y, r.gain_db, centre, bottom + 18.0, b, centre, bottom + 33.0,
                   static_cast<double>(r.low_hz), static_cast<double>(r.high_hz));
        if (absent && slot >= NOTE_WIDTH) {
            floor_note(out, series, b, centre, bottom + 48.0, "middle");
        }
    }
}

// "100", "2k", "20k": frequency tick labels.
void frequency_label(std::string& out, double hz) {
    if (hz >= 1000.0) {
        append_svg(out, "%gk", hz / 1000.0);
    } else {
        append_svg(out, "%g", hz);
    }
}

void step_panel(std::string& out, const picture_layout& layout, const gain_series& series,
                const final_gains& gains) {
    const double top = layout.gain_top;
    const double bottom = layout.gain_bottom;
    draw_frequency_axis(out, layout);
    for (int b = 0; b < gains.listed; ++b) {
        if (reference_absent(series, b)) {
            const double x0 = picture_frequency_x(layout, gains.ratios[b].low_hz);
            const double x1 = picture_frequency_x(layout, gains.ratios[b].high_hz);
            draw_hatching(out, x0, top, x1, bottom, "#909090", 0.7);
        }
    }
    zero_line(out, axis_y(0.0, gains.axis, top, bottom));
    double previous_y = 0.0;
    bool upright_last = false;  // the band before had an upright label, narrower than one
    bool upright_above = false; // and it was above its step
    for (int b = 0; b < gains.listed; ++b) {
        const lorvenk_band& r = gains.ratios[b];
        const double x0 = picture_frequency_x(layout, r.low_hz);
        const double x1 = picture_frequency_x(layout, r.high_hz);
        const double y = axis_y(clipped_gain(gains, b), gains.axis, top, bottom);
        if (b > 0) {
            append_svg(
                out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#606060\"/>\n",
                x0, previous_y, x0, y);
        }
        previous_y = y;
        const picture_band_style style = band_style(b);
        append_svg(out,
                   "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"%s\" "
                   "stroke-width=\"3\"%s%s/>\n",
                   x0, y, x1, y, style.colour, dash_attribute(style).c_str(),
                   reference_absent(series, b) ? " stroke-opacity=\"0.4\"" : "");
        // Every band's value: across a band wide enough for it, else along it, turned
        // upright; a band too narrow for even that takes the other side of its step from the
        // band before, so that neighbours' values do not meet.
        const double gain = finite_or_zero(r.gain_db);
        const double centre = (x0 + x1) / 2.0;
        if (x1 - x0 >= 30.0) {
            append_svg(out,
                       "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"middle\" font-size=\"10\">"
                       "%+.1f</text>\n",
                       centre,
                       gain >= 0.0 ? std::max(y - 5.0, top + 11.0)
                                   : std::min(y + 13.0, bottom - 3.0),
                       r.gain_db);
            upright_above = false;
            continue;
        }
        bool above = gain >= 0.0;
        if (x1 - x0 < UPRIGHT_WIDTH && b > 0 && upright_last && above == upright_above) {
            above = !above;
        }
        // Where the label would leave the panel it goes to the other side.
        if (above && y - 4.0 - UPRIGHT_LENGTH < top) {
            above = false;
        } else if (!above && y + 4.0 + UPRIGHT_LENGTH > bottom) {
            above = true;
        }
        const double at = above ? y - 4.0 : y + 4.0;
        append_svg(out,
                   "<text x=\"%.2f\" y=\"%.2f\" text-anchor=\"%s\" font-size=\"10\" "
                   "transform=\"rotate(-90 %.2f %.2f)\">%+.1f</text>\n",
                   centre + 3.5, at, above ? "start" : "end", centre + 3.5, at, r.gain_db);
        upright_last = x1 - x0 < UPRIGHT_WIDTH;
        upright_above = above;
    }
}

} // namespace

void draw_frequency_axis(std::string& out, const picture_layout& layout) {
    const double bottom = layout.gain_bottom;
    const int first_decade = static_cast<int>(std::floor(std::log10(layout.low_hz)));
    const int last_decade = static_cast<int>(std::ceil(std::log10(layout.high_hz)));
    for (int d = first_decade; d <= last_decade; ++d) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double hz = m * std::pow(10.0, d);
            if (hz < layout.low_hz * (1.0 - 1e-9) || hz > layout.high_hz * (1.0 + 1e-9)) {
                continue;
            }
            const double x = picture_frequency_x(layout, hz);
            append_svg(out,
                       "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n"
                       "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">",
                       x, layout.gain_top, x, bottom, m == 1.0 ? "#c8c8c8" : "#ececec", x,
                       bottom + 16.0);
            frequency_label(out, hz);
            out += "</text>\n";
        }
    }
    append_svg(out,
               "<text x=\"%d\" y=\"%.1f\" text-anchor=\"middle\">frequency (Hz, logarithmic; "
               "band 0 starts at 0 Hz)</text>\n",
               PICTURE_WIDTH / 2, bottom + 34.0);
}

void draw_gain_panel(std::string& out, const picture_layout& layout, const gain_series& series,
                     const measured_bands& bands) {
    const final_gains gains = gather_final_gains(series, bands);
    panel_title(out, layout);
    draw_value_grid(out, gains.axis, layout.gain_top, layout.gain_bottom);
    if (gains.listed == 0) {
        append_svg(
            out, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"middle\">no frame was analysed</text>\n",
            PICTURE_WIDTH / 2, layout.gain_top + 30.0);
    } else if (layout.steps) {
        step_panel(out, layout, series, gains);
    } else {
        bar_panel(out, layout, series, gains);
    }
    draw_plot_frame(out, layout.gain_top, layout.gain_bottom);
}

} // namespace lorvenk::outputs
