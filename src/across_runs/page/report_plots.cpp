#include "across_runs/page/report_plots.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "across_runs/page/plot_axes.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

// The Okabe-Ito colours, the yellow last since it is faint on white.
const char* const COLOURS[] = {"#0072B2", "#D55E00", "#009E73", "#CC79A7",
                               "#E69F00", "#56B4E9", "#000000", "#F0E442"};
constexpr int COLOUR_COUNT = sizeof COLOURS / sizeof COLOURS[0];
const char* const DASHES[] = {"", "8 4", "2 3", "10 3 2 3", "5 5", "1 5"};
constexpr int DASH_COUNT = sizeof DASHES / sizeof DASHES[0];

// A figure of a run that exists and can be drawn (an infinite one has no place on an axis),
// where its band table is the group's.
bool figure_of(const recorded_run& run, std::size_t band, band_figure figure, double& value) {
    if (band >= run.bands.size()) {
        return false;
    }
    const recorded_figure& f = run.bands[band].figure[static_cast<int>(figure)];
    value = f.value;
    return f.exists && std::isfinite(f.value);
}

// Figures beyond this are drawn at it: an axis from -1e308 to 1e308 has no finite span.
constexpr double AXIS_LIMIT = 1e300;

double on_axis(double v) {
    return std::clamp(v, -AXIS_LIMIT, AXIS_LIMIT);
}

// A summary whose mean and range can be drawn: every run's figure finite, and their sum too.
bool drawable(const figure_summary* s) {
    return s != nullptr && s->runs > 0 && std::isfinite(s->mean) && std::isfinite(s->min) &&
           std::isfinite(s->max);
}

// What a band whose summary cannot be drawn shows in its place.
const char* undrawn_text(const figure_summary& s) {
    return s.min == -HUGE_VAL  ? "a run at -inf dB"
           : s.max == HUGE_VAL ? "a run at +inf dB"
                               : "figures too large to draw";
}

const figure_summary* summary_of(const summarised_group& group, int band, band_figure figure) {
    for (const figure_summary& s : group.figures) {
        if (s.band == band && s.figure == figure) {
            return &s;
        }
    }
    return nullptr;
}

void append_dash(std::string& out, const char* dash) {
    if (dash[0] != '\0') {
        append_svg(out, " stroke-dasharray=\"%s\"", dash);
    }
}

// A marker of `size` pixels across, centred on (x, y).
void draw_marker(std::string& out, int marker, double x, double y, double size,
                 const char* colour) {
    const double r = size / 2.0;
    switch (marker) {
    case 0:
        append_svg(out, "<circle cx=\"%.2f\" cy=\"%.2f\" r=\"%.2f\" fill=\"%s\"/>", x, y, r,
                   colour);
        break;
    case 1:
        append_svg(out, "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\"/>",
                   x - r, y - r, size, size, colour);
        break;
    case 2:
        append_svg(out, "<path d=\"M%.2f %.2fL%.2f %.2fL%.2f %.2fZ\" fill=\"%s\"/>", x, y - r,
                   x + r, y + r, x - r, y + r, colour);
        break;
    case 3:
        append_svg(out, "<path d=\"M%.2f %.2fL%.2f %.2fL%.2f %.2fL%.2f %.2fZ\" fill=\"%s\"/>", x,
                   y - r, x + r, y, x, y + r, x - r, y, colour);
        break;
    case 4:
        append_svg(out, "<path d=\"M%.2f %.2fL%.2f %.2fL%.2f %.2fZ\" fill=\"%s\"/>", x, y + r,
                   x + r, y - r, x - r, y - r, colour);
        break;
    case 5:
        append_svg(out,
                   "<path d=\"M%.2f %.2fL%.2f %.2fM%.2f %.2fL%.2f %.2f\" stroke=\"%s\" "
                   "stroke-width=\"2.5\"/>",
                   x - r, y - r, x + r, y + r, x - r, y + r, x + r, y - r, colour);
        break;
    default:
        append_svg(out,
                   "<path d=\"M%.2f %.2fL%.2f %.2fM%.2f %.2fL%.2f %.2f\" stroke=\"%s\" "
                   "stroke-width=\"2.5\"/>",
                   x - r, y, x + r, y, x, y - r, x, y + r, colour);
        break;
    }
    out += '\n';
}

std::string band_edges(const recorded_band& band) {
    std::string out;
    append_format(out, "%.9g-%.9g Hz", band.low_hz, band.high_hz);
    return out;
}

// The band table of a group: that of its first run, which has the table of the group.
const std::vector<recorded_band>* table_of(const summarised_group& group) {
    return group.group->runs.empty() ? nullptr : &group.group->runs.front()->bands;
}

struct legend_place {
    double x;
    double y; // the text's baseline
};

// The characters of escaped text, each entity one.
std::size_t text_width(const std::string& escaped) {
    std::size_t n = 0;
    bool entity = false;
    for (const char c : escaped) {
        if (entity) {
            entity = c != ';';
            continue;
        }
        entity = c == '&';
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    return n;
}

// `text` cut to at most `characters` characters, "\xE2\x80\xA6" the last where cut.
std::string cut_text(const std::string& text, std::size_t characters) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) {
            continue;
        }
        if (++count == characters && characters > 0) {
            std::size_t rest = i + 1;
            while (rest < text.size() && (static_cast<unsigned char>(text[rest]) & 0xC0) == 0x80) {
                ++rest;
            }
            std::size_t more = 0;
            for (std::size_t k = rest; k < text.size(); ++k) {
                more += (static_cast<unsigned char>(text[k]) & 0xC0) != 0x80 ? 1 : 0;
            }
            return more == 0 ? text : text.substr(0, i) + "\xE2\x80\xA6";
        }
    }
    return text;
}

} // namespace

group_style style_of_group(int g) {
    return {COLOURS[g % COLOUR_COUNT], DASHES[g % DASH_COUNT], g % GROUP_MARKER_COUNT};
}

std::string strip_plot(const summarised_group& group, int g, band_figure figure) {
    // Narrow, so that its text stays readable on a phone: each band's number and edges in two
    // lines at the left.
    constexpr double WIDTH = 430.0;
    constexpr double LEFT = 112.0;
    constexpr double RIGHT = 418.0;
    constexpr double TOP = 10.0;
    constexpr double ROW = 32.0;
    // More runs than this are drawn as their count per column, not a dot each.
    constexpr std::size_t MOST_DOTS = 400;
    constexpr double DENSITY_COLUMN = 2.0;
    constexpr int DENSITY_LEVELS = 5;
    const std::vector<recorded_band>* table = table_of(group);
    const std::size_t bands = table != nullptr ? table->size() : 0;
    const double bottom = TOP + ROW * static_cast<double>(bands);
    const double height = bottom + 78.0;
    const group_style style = style_of_group(g);
    const bool dense = group.group->runs.size() > MOST_DOTS;
    std::vector<int> counts(dense ? static_cast<std::size_t>((RIGHT - LEFT) / DENSITY_COLUMN) : 0);

    double lo = 0.0;
    double hi = 0.0;
    bool any = false;
    for (const recorded_run* run : group.group->runs) {
        for (std::size_t b = 0; b < bands; ++b) {
            double v = 0.0;
            if (figure_of(*run, b, figure, v)) {
                lo = any ? std::min(lo, on_axis(v)) : on_axis(v);
                hi = any ? std::max(hi, on_axis(v)) : on_axis(v);
                any = true;
            }
        }
    }
    // The axis holds each band's mean +- 1 std too: with few runs it reaches past them.
    for (std::size_t b = 0; b < bands && any; ++b) {
        const figure_summary* s = summary_of(group, static_cast<int>(b), figure);
        if (drawable(s) && std::isfinite(s->std)) {
            lo = std::min(lo, on_axis(s->mean - s->std));
            hi = std::max(hi, on_axis(s->mean + s->std));
        }
    }
    const picture_axis axis = nice_axis(lo, hi, 6);
    const auto x_of = [&](double v) {
        return LEFT + (on_axis(v) - axis.lo) / (axis.hi - axis.lo) * (RIGHT - LEFT);
    };

    std::string out;
    append_svg(out,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"strip\" width=\"%.0f\" "
               "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" role=\"img\">\n",
               WIDTH, height, WIDTH, height);
    out += "<title>Every run's ";
    out += band_figure_name(figure);
    out += " per band, with the mean and the spread</title>\n";
    const int ticks = static_cast<int>(std::lround((axis.hi - axis.lo) / axis.step));
    const auto tick_value = [&](int i) {
        const double v = axis.lo + i * axis.step;
        return std::fabs(v) < axis.step * 1e-6 ? 0.0 : v;
    };
    // Long tick texts ("-0.99995") are written on every second (or third...) tick only, so
    // that neighbours never run into each other; the last one ends at the picture's edge.
    constexpr double DIGIT_WIDTH = 7.0;
    std::size_t widest = 0;
    for (int i = 0; i <= ticks; ++i) {
        char text[32];
        widest = std::max(widest, static_cast<std::size_t>(
                                      std::snprintf(text, sizeof text, "%g", tick_value(i))));
    }
    const double spacing = ticks > 0 ? (RIGHT - LEFT) / ticks : RIGHT - LEFT;
    int every = 1;
    while (every < ticks && every * spacing < DIGIT_WIDTH * static_cast<double>(widest + 1)) {
        ++every;
    }
    for (int i = 0; i <= ticks; ++i) {
        const double v = tick_value(i);
        const double x = x_of(v);
        append_svg(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\"/>\n",
                   x, TOP, x, bottom, v == 0.0 ? "#a0a0a0" : "#e4e4e4");
        if (i % every != 0) {
            continue;
        }
        const bool at_edge = x + DIGIT_WIDTH * static_cast<double>(widest) / 2.0 > WIDTH;
        append_svg(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"%s\">%g</text>\n",
                   at_edge ? WIDTH - 1.0 : x, bottom + 15.0, at_edge ? "end" : "middle", v);
    }
    append_svg(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%s (dB)</text>\n",
               (LEFT + RIGHT) / 2.0, bottom + 31.0, band_figure_name(figure));
    for (std::size_t b = 0; b < bands; ++b) {
        const int band = static_cast<int>(b);
        const double mid = TOP + ROW * (static_cast<double>(b) + 0.5);
        append_svg(out,
                   "<text x=\"4\" y=\"%.1f\">band %d</text>"
                   "<text x=\"4\" y=\"%.1f\" font-size=\"12\" fill=\"#555\">",
                   mid - 2.0, band, mid + 12.0);
        out += band_edges((*table)[b]) + "</text>\n";
        append_svg(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#eee\"/>\n",
                   LEFT, TOP + ROW * static_cast<double>(b + 1), RIGHT,
                   TOP + ROW * static_cast<double>(b + 1));
        const figure_summary* s = summary_of(group, band, figure);
        if (s == nullptr || s->runs == 0) {
            append_svg(out, "<text x=\"%.1f\" y=\"%.1f\" fill=\"#555\">no figure</text>\n",
                       LEFT + 6.0, mid + 4.0);
            continue;
        }
        if (!drawable(s)) { // an infinite figure has no place on the axis
            append_svg(out, "<text x=\"%.1f\" y=\"%.1f\" fill=\"#555\">%s</text>\n", LEFT + 6.0,
                       mid + 4.0, undrawn_text(*s));
            continue;
        }
        const double spread_lo = x_of(s->mean - s->std);
        const double spread_hi = x_of(s->mean + s->std);
        if (std::isfinite(spread_lo) && std::isfinite(spread_hi)) {
            append_svg(out,
                       "<rect x=\"%.2f\" y=\"%.2f\" width=\"%.2f\" height=\"%.2f\" fill=\"%s\" "
                       "fill-opacity=\"0.14\" stroke=\"%s\" stroke-dasharray=\"3 2\"/>\n",
                       spread_lo, mid - ROW * 0.42, spread_hi - spread_lo, ROW * 0.84, style.colour,
                       style.colour);
        }
        append_svg(out, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#666\"/>\n",
                   x_of(s->min), mid, x_of(s->max), mid);
        if (dense) {
            // So many runs that their dots would hide each other: how many fall in each
            // column of DENSITY_COLUMN pixels, the column the darker the more.
            std::fill(counts.begin(), counts.end(), 0);
            int most = 0;
            for (const recorded_run* run : group.group->runs) {
                double v = 0.0;
                if (figure_of(*run, b, figure, v)) {
                    const auto column = static_cast<std::size_t>(
                        std::clamp((x_of(v) - LEFT) / DENSITY_COLUMN, 0.0,
                                   static_cast<double>(counts.size() - 1)));
                    most = std::max(most, ++counts[column]);
                }
            }
            for (int level = 1; level <= DENSITY_LEVELS; ++level) {
                std::string path;
                for (std::size_t c = 0; c < counts.size(); ++c) {
                    if (counts[c] > 0 && (counts[c] * DENSITY_LEVELS + most - 1) / most == level) {
                        append_svg(path, "M%.1f %.1fh%.1fv%.1fh-%.1fz", LEFT + DENSITY_COLUMN * c,
                                   mid - ROW * 0.3, DENSITY_COLUMN, ROW * 0.6, DENSITY_COLUMN);
                    }
                }
                if (!path.empty()) {
                    append_svg(out, "<path fill=\"%s\" fill-opacity=\"%.2f\" d=\"", style.colour,
                               0.9 * level / DENSITY_LEVELS);
                    out += path + "\"/>\n";
                }
            }
        } else {
            // The dots as one path of round dots, spread up and down by the golden ratio so
            // that equal figures stay countable.
            append_svg(out,
                       "<path fill=\"none\" stroke=\"%s\" stroke-opacity=\"0.65\" "
                       "stroke-width=\"5\" stroke-linecap=\"round\" d=\"",
                       style.colour);
            long i = 0;
            for (const recorded_run* run : group.group->runs) {
                double v = 0.0;
                if (!figure_of(*run, b, figure, v)) {
                    continue;
                }
                const double spread = std::fmod(static_cast<double>(i) * 0.6180339887, 1.0) - 0.5;
                append_svg(out, "M%.1f %.1fh0", x_of(v), mid + spread * ROW * 0.6);
                ++i;
            }
            out += "\"/>\n";
        }
        append_svg(out,
                   "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\" stroke=\"#000\" "
                   "stroke-width=\"3\"/>\n",
                   x_of(s->mean), mid - ROW * 0.46, x_of(s->mean), mid + ROW * 0.46);
    }
    // The key, in two rows.
    const double key_y = bottom + 48.0;
    const double key_x = 8.0;
    if (dense) {
        append_svg(
            out,
            "<rect x=\"%.1f\" y=\"%.1f\" width=\"4\" height=\"12\" fill=\"%s\" "
            "fill-opacity=\"0.36\"/><rect x=\"%.1f\" y=\"%.1f\" width=\"4\" height=\"12\" "
            "fill=\"%s\" fill-opacity=\"0.9\"/><text x=\"%.1f\" y=\"%.1f\">runs: the darker, "
            "the more</text>\n",
            key_x + 126.0, key_y + 10.0, style.colour, key_x + 130.0, key_y + 10.0, style.colour,
            key_x + 138.0, key_y + 20.0);
    } else {
        append_svg(out,
                   "<path d=\"M%.1f %.1fh0\" stroke=\"%s\" stroke-width=\"5\" "
                   "stroke-linecap=\"round\"/><text x=\"%.1f\" y=\"%.1f\">a run</text>\n",
                   key_x, key_y - 4.0, style.colour, key_x + 8.0, key_y);
    }
    append_svg(out,
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\" "
               "stroke-width=\"3\"/><text x=\"%.1f\" y=\"%.1f\">mean</text>\n",
               key_x + 80.0, key_y - 11.0, key_x + 80.0, key_y + 3.0, key_x + 87.0, key_y);
    append_svg(out,
               "<rect x=\"%.1f\" y=\"%.1f\" width=\"18\" height=\"12\" fill=\"%s\" "
               "fill-opacity=\"0.14\" stroke=\"%s\" stroke-dasharray=\"3 2\"/>"
               "<text x=\"%.1f\" y=\"%.1f\">mean \xC2\xB1 1 std</text>\n",
               key_x + 150.0, key_y - 10.0, style.colour, style.colour, key_x + 173.0, key_y);
    append_svg(out,
               "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#666\"/>"
               "<text x=\"%.1f\" y=\"%.1f\">min to max</text>\n",
               key_x, key_y + 16.0, key_x + 25.0, key_y + 16.0, key_x + 31.0, key_y + 20.0);
    out += "</svg>\n";
    return out;
}

std::string means_plot(const std::vector<summarised_group>& groups, band_figure figure) {
    constexpr plot_area AREA{480.0, 74.0, 470.0, 58.0, 290.0};
    constexpr double TOP = AREA.top;
    constexpr double BOTTOM = AREA.bottom;
    constexpr double LEGEND_GAP = 20.0;
    constexpr double LEGEND_ROW = 22.0;
    constexpr double SWATCH = 30.0;

    // The frequency axis spans every group's bands, from half of the lowest first upper edge,
    // as the per-run picture draws it; the band numbers are those of the largest group.
    double low_hz = 0.0;
    double high_hz = 0.0;
    double lo = 0.0;
    double hi = 0.0;
    const summarised_group* largest = nullptr;
    for (const summarised_group& g : groups) {
        const std::vector<recorded_band>* table = table_of(g);
        if (table == nullptr || table->empty()) {
            continue;
        }
        const double first = table->front().high_hz / 2.0;
        low_hz = low_hz > 0.0 ? std::min(low_hz, first) : first;
        high_hz = std::max(high_hz, table->back().high_hz);
        if (largest == nullptr || g.group->runs.size() > largest->group->runs.size()) {
            largest = &g;
        }
        for (const figure_summary& s : g.figures) {
            if (s.figure == figure && drawable(&s)) {
                lo = std::min(lo, on_axis(s.mean));
                hi = std::max(hi, on_axis(s.mean));
            }
        }
    }
    const frequency_scale scale = scale_of_bands(2.0 * low_hz, high_hz);
    const picture_axis axis = gain_axis(lo, hi);
    // The legend flows in rows under the plot, each entry as wide as its name needs; a name
    // longer than a row is cut, whole in the entry's title.
    constexpr double LEGEND_LEFT = 8.0;
    constexpr double CHARACTER = 8.2;
    const std::size_t longest =
        static_cast<std::size_t>((AREA.width - LEGEND_LEFT - SWATCH - 16.0) / CHARACTER);
    const double legend_top = BOTTOM + 60.0;
    std::vector<std::string> legend_texts;
    std::vector<std::string> legend_titles;
    std::vector<legend_place> places;
    legend_place next{LEGEND_LEFT, legend_top};
    for (const summarised_group& g : groups) {
        const std::string name = g.group->name.named ? g.group->name.text : "-";
        std::string count;
        append_svg(count, " (%zu %s)", g.group->runs.size(),
                   g.group->runs.size() == 1 ? "run" : "runs");
        std::string title;
        append_xml_text(title, (name + count).c_str());
        std::string label;
        append_xml_text(label, cut_text(name, longest - std::min(longest, count.size())).c_str());
        label += count;
        const double width =
            SWATCH + 8.0 + CHARACTER * static_cast<double>(text_width(label)) + LEGEND_GAP;
        if (next.x > LEGEND_LEFT && next.x + width > AREA.width) {
            next = legend_place{LEGEND_LEFT, next.y + LEGEND_ROW};
        }
        places.push_back(next);
        legend_texts.push_back(label);
        legend_titles.push_back(title);
        next.x += width;
    }
    const double height = (places.empty() ? legend_top : places.back().y) + 12.0;

    std::string out;
    append_svg(out,
               "<svg xmlns=\"http://www.w3.org/2000/svg\" class=\"means\" width=\"%.0f\" "
               "height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\" role=\"img\">\n",
               AREA.width, height, AREA.width, height);
    append_svg(out,
               "<title>The mean %s of every group and band</title>\n"
               "<text class=\"plot-title\" x=\"%.1f\" y=\"18\" text-anchor=\"middle\">Mean %s per "
               "band and group</text>\n",
               band_figure_name(figure), AREA.width / 2.0, band_figure_name(figure));
    draw_value_ticks(out, AREA, axis, "gain (dB)", false);
    draw_frequency_ticks(out, AREA, scale);
    if (largest != nullptr) {
        // Every band numbered at its middle; a number that would touch the one before it
        // moves down a row, so that narrow bands keep theirs.
        double last_x[3] = {-1e9, -1e9, -1e9};
        const std::vector<recorded_band>& table = *table_of(*largest);
        for (std::size_t b = 0; b < table.size(); ++b) {
            const double x0 = frequency_x(AREA, scale, table[b].low_hz);
            const double x1 = frequency_x(AREA, scale, table[b].high_hz);
            if (b + 1 < table.size()) {
                append_svg(out,
                           "<line x1=\"%.2f\" y1=\"%.1f\" x2=\"%.2f\" y2=\"%.1f\" stroke=\"#bbb\" "
                           "stroke-dasharray=\"2 3\"/>\n",
                           x1, TOP, x1, BOTTOM);
            }
            const double x = (x0 + x1) / 2.0;
            int row = 0;
            while (row < 2 && x - last_x[row] < 18.0) {
                ++row;
            }
            last_x[row] = x;
            append_svg(out,
                       "<text class=\"band-label\" x=\"%.2f\" y=\"%.1f\" text-anchor=\"middle\" "
                       "font-size=\"13\" fill=\"#444\">%d</text>\n",
                       x, TOP - 30.0 + 13.0 * row, static_cast<int>(b));
        }
        append_svg(out,
                   "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"13\" "
                   "fill=\"#444\">band</text>\n",
                   AREA.left - 6.0, TOP - 14.0);
    }
    const double zero_y = axis_y(0.0, axis, TOP, BOTTOM);
    append_svg(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000\"/>\n",
               AREA.left, zero_y, AREA.right, zero_y);
    for (std::size_t gi = 0; gi < groups.size(); ++gi) {
        const summarised_group& g = groups[gi];
        const group_style style = style_of_group(static_cast<int>(gi));
        const std::vector<recorded_band>* table = table_of(g);
        if (table == nullptr) {
            continue;
        }
        std::string path;
        std::string markers;
        bool drawing = false;
        for (std::size_t b = 0; b < table->size(); ++b) {
            const figure_summary* s = summary_of(g, static_cast<int>(b), figure);
            if (!drawable(s)) {
                drawing = false;
                continue;
            }
            const double x0 = frequency_x(AREA, scale, (*table)[b].low_hz);
            const double x1 = frequency_x(AREA, scale, (*table)[b].high_hz);
            const double y = axis_y(std::clamp(s->mean, axis.lo, axis.hi), axis, TOP, BOTTOM);
            append_format(path, drawing ? "V%.2fH%.2f" : "M%.2f %.2fH%.2f", drawing ? y : x0,
                          drawing ? x1 : y, x1);
            drawing = true;
            draw_marker(markers, style.marker, (x0 + x1) / 2.0, y, 8.0, style.colour);
        }
        if (!path.empty()) {
            append_svg(out, "<path fill=\"none\" stroke=\"%s\" stroke-width=\"2.5\"", style.colour);
            append_dash(out, style.dash);
            out += " d=\"" + path + "\"/>\n" + markers;
        }
        const legend_place& at = places[gi];
        out += "<g><title>" + legend_titles[gi] + "</title>";
        append_svg(out,
                   "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                   "stroke-width=\"2.5\"",
                   at.x, at.y - 4.0, at.x + SWATCH, at.y - 4.0, style.colour);
        append_dash(out, style.dash);
        out += "/>";
        draw_marker(out, style.marker, at.x + SWATCH / 2.0, at.y - 4.0, 8.0, style.colour);
        append_svg(out, "<text class=\"legend\" x=\"%.1f\" y=\"%.1f\">", at.x + SWATCH + 8.0, at.y);
        out += legend_texts[gi] + "</text></g>\n";
    }
    draw_area_frame(out, AREA);
    out += "</svg>\n";
    return out;
}

} // namespace lorvenk::across_runs
