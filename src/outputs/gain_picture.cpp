#include "outputs/gain_picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "outputs/delay_note.h"
#include "outputs/json_record.h"
#include "outputs/picture_drawing.h"
#include "outputs/picture_gain_panel.h"
#include "outputs/undoable_write.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

constexpr double FRAME_SECONDS = 0.02;

double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

// The fewest significant digits that read back as the same single-precision edge.
void append_shortest_float(std::string& out, float value) {
    char text[32];
    for (int digits = 6; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            break;
        }
    }
    out += text;
}

void header_line(std::string& out, double y, const char* label, const char* value) {
    append_svg(out, "<text x=\"%.1f\" y=\"%.1f\"><tspan font-weight=\"bold\">%s</tspan> ",
               PICTURE_PLOT_LEFT - 60.0, y, label);
    append_xml_text(out, value);
    out += "</text>\n";
}

// The titles name a delay that -d compensated; without -d they stay as they were.
std::string delay_clause(const run_record& run) {
    if (!run.delay_given) {
        return std::string();
    }
    return format_delay(", delay compensated: ", delay_note{true, run.delay_samples, run.fs});
}

void run_header(std::string& out, const picture_layout& layout, const run_record& run,
                const measured_bands& bands) {
    append_svg(out,
               "<text x=\"%d\" y=\"26\" text-anchor=\"middle\" font-size=\"16\">"
               "Gain per band: processed against reference (lorvenk %s)",
               PICTURE_WIDTH / 2, TOOL_VERSION);
    out += delay_clause(run);
    out += "</text>\n";
    double y = 50.0;
    header_line(out, y, "reference:", run.reference_path);
    header_line(out, y += 16.0, "processed:", run.processed_path);
    header_line(out, y += 16.0, "flags:",
                run.flags_path != nullptr ? run.flags_path : "none, every frame analysed");
    append_svg(out,
               "<text x=\"%.1f\" y=\"%.1f\"><tspan font-weight=\"bold\">rate:</tspan> %.0f Hz, "
               "20 ms frames: %ld read, %ld analysed</text>\n",
               PICTURE_PLOT_LEFT - 60.0, y += 16.0, static_cast<double>(run.fs),
               static_cast<long>(bands.frames_read), static_cast<long>(bands.frames_analysed));
    for (int line = 0; line < layout.edge_lines; ++line) {
        y += 16.0;
        append_svg(out, "<text x=\"%.1f\" y=\"%.1f\">", PICTURE_PLOT_LEFT - 60.0, y);
        if (line == 0) {
            out += "<tspan font-weight=\"bold\">band edges (Hz):</tspan> 0";
        }
        const int first = line * PICTURE_EDGES_PER_LINE;
        const int last = std::min(layout.bands, first + PICTURE_EDGES_PER_LINE);
        for (int b = first; b < last; ++b) {
            out += b == first && line > 0 ? "" : ", ";
            append_shortest_float(out, bands.band[b].high_hz);
        }
        out += last < layout.bands ? ",</text>\n" : "</text>\n";
    }
}

// Where one panel of gain over time draws: the whole width, or one cell of the small
// multiples.
struct time_frame {
    double left;
    double right;
    double top;
    double bottom;
    double total_seconds;
};

double time_x(const time_frame& f, double seconds) {
    return f.left + seconds / f.total_seconds * (f.right - f.left);
}

double frame_centre_x(const time_frame& f, std::int32_t frame) {
    return time_x(f, (frame + 0.5) * FRAME_SECONDS);
}

// Shade level 0 (no inactive frame) to 4 (all inactive) of a bucket.
int shade_level(const gain_bucket& bucket) {
    const int inactive = bucket.frames - bucket.active_frames;
    if (inactive == 0) {
        return 0;
    }
    return std::max(1, static_cast<int>(std::lround(4.0 * inactive / bucket.frames)));
}

void inactive_shading(std::string& out, const time_frame& f, const gain_series& series) {
    int i = 0;
    while (i < series.used) {
        const int level = shade_level(series.buckets[i]);
        int end = i + 1;
        while (end < series.used && shade_level(series.buckets[end]) == level) {
            ++end;
        }
        if (level > 0) {
            const double start_s = static_cast<double>(i) * series.width * FRAME_SECONDS;
            const double end_s =
                (static_cast<double>(end - 1) * series.width + series.buckets[end - 1].frames) *
                FRAME_SECONDS;
            const double x0 = time_x(f, start_s);
            append_svg(out,
                       "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" "
                       "fill=\"#a0a0a0\" fill-opacity=\"%.2f\"/>\n",
                       x0, f.top, time_x(f, end_s) - x0, f.bottom - f.top, 0.12 * level);
        }
        i = end;
    }
}

// A band's line leaves a gap wherever a bucket holds no frame with reference signal in that
// band: inactive frames and frames at the floor alike.
void band_line(std::string& out, const time_frame& f, const gain_series& series, int band,
               const picture_axis& axis) {
    const picture_band_style style = band_style(band);
    append_svg(out,
               "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" stroke-linejoin=\"round\" "
               "stroke-linecap=\"round\"%s d=\"",
               style.colour, dash_attribute(style).c_str());
    bool open = false;
    for (int i = 0; i < series.used; ++i) {
        const gain_bucket& bucket = series.buckets[i];
        if (bucket.heard_frames[band] == 0) {
            open = false;
            continue;
        }
        std::int32_t frames[2] = {bucket.min_frame[band], bucket.max_frame[band]};
        double values[2] = {bucket.min_db[band], bucket.max_db[band]};
        if (frames[1] < frames[0]) {
            std::swap(frames[0], frames[1]);
            std::swap(values[0], values[1]);
        }
        const int points = frames[0] == frames[1] ? 1 : 2;
        for (int p = 0; p < points; ++p) {
            append_svg(out, "%c%.2f %.2f ", open ? 'L' : 'M', frame_centre_x(f, frames[p]),
                       axis_y(finite_or_zero(values[p]), axis, f.top, f.bottom));
            open = true;
        }
    }
    out += "\"/>\n";
}

// The ticks of the time axis under a frame; their labels where `labelled`.
void time_ticks(std::string& out, const time_frame& f, int target_ticks, bool labelled) {
    const picture_axis t = nice_axis(0.0, f.total_seconds, target_ticks);
    const int ticks = static_cast<int>(std::lround(t.hi / t.step));
    for (int i = 0; i <= ticks; ++i) {
        const double s = i * t.step;
        if (s > f.total_seconds * (1.0 + 1e-9)) {
            break;
        }
        const double x = time_x(f, s);
        append_svg(out,
                   "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#808080\"/>\n",
                   x, f.bottom, x, f.bottom + 5.0);
        if (labelled) {
            append_svg(out, "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%g</text>\n", x,
                       f.bottom + 19.0, s);
        }
    }
}

picture_axis time_axis_of(const gain_series& series) {
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < series.used; ++i) {
        const gain_bucket& bucket = series.buckets[i];
        for (int b = 0; b < series.bands; ++b) {
            if (bucket.heard_frames[b] > 0) {
                lo = std::min(lo, finite_or_zero(bucket.min_db[b]));
                hi = std::max(hi, finite_or_zero(bucket.max_db[b]));
            }
        }
    }
    return gain_axis(lo, hi);
}

void zero_line_across(std::string& out, const time_frame& f, const picture_axis& axis) {
    const double zero_y = axis_y(0.0, axis, f.top, f.bottom);
    append_svg(out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\"/>\n",
               f.left, zero_y, f.right, zero_y);
}

// Up to PICTURE_MAX_BARS bands: every band's line on one axis.
void one_time_panel(std::string& out, const picture_layout& layout, const gain_series& series,
                    const picture_axis& axis, double total_seconds) {
    const time_frame f{PICTURE_PLOT_LEFT, PICTURE_PLOT_RIGHT, layout.time_top, layout.time_bottom,
                       total_seconds};
    inactive_shading(out, f, series);
    draw_value_grid(out, axis, f.top, f.bottom);
    time_ticks(out, f, 10, true);
    append_svg(out, "<text x=\"%d\" y=\"%.1f\" text-anchor=\"middle\">time (s)</text>\n",
               PICTURE_WIDTH / 2, f.bottom + 38.0);
    zero_line_across(out, f, axis);
    for (int b = 0; b < series.bands; ++b) {
        band_line(out, f, series, b, axis);
    }
    draw_plot_frame(out, f.top, f.bottom);
}

// More bands: one small panel per band, PICTURE_TIME_COLUMNS to a row, all on the same value
// axis (labelled at the left of each row) and the same time axis (labelled under the last
// row), each titled with its band.
void small_time_panels(std::string& out, const picture_layout& layout, const gain_series& series,
                       const measured_bands& bands, const picture_axis& axis,
                       double total_seconds) {
    const double width =
        (PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT - PICTURE_TIME_GAP * (PICTURE_TIME_COLUMNS - 1)) /
        PICTURE_TIME_COLUMNS;
    const int rows = (series.bands + PICTURE_TIME_COLUMNS - 1) / PICTURE_TIME_COLUMNS;
    for (int b = 0; b < series.bands; ++b) {
        const int column = b % PICTURE_TIME_COLUMNS;
        const int row = b / PICTURE_TIME_COLUMNS;
        const double left = PICTURE_PLOT_LEFT + column * (width + PICTURE_TIME_GAP);
        const double top = layout.time_top + row * PICTURE_TIME_ROW;
        const time_frame f{left, left + width, top, top + PICTURE_TIME_CELL, total_seconds};
        inactive_shading(out, f, series);
        const int ticks = static_cast<int>(std::lround((axis.hi - axis.lo) / axis.step));
        for (int i = 0; i <= ticks; ++i) {
            const double v = axis.lo + i * axis.step;
            const double y = axis_y(v, axis, f.top, f.bottom);
            append_svg(
                out, "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n",
                f.left, y, f.right, y);
            if (column == 0 && i % 2 == 0) {
                append_svg(
                    out,
                    "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\" font-size=\"11\">%g</text>\n",
                    f.left - 5.0, y + 4.0, std::fabs(v) < axis.step * 1e-6 ? 0.0 : v);
            }
        }
        time_ticks(out, f, 4, row == rows - 1 || b + PICTURE_TIME_COLUMNS >= series.bands);
        zero_line_across(out, f, axis);
        band_line(out, f, series, b, axis);
        append_svg(out,
                   "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
                   "stroke=\"#808080\"/>\n"
                   "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">band %d: %.0f - %.0f Hz</text>\n",
                   f.left, f.top, f.right - f.left, f.bottom - f.top, f.left, f.top - 5.0, b,
                   static_cast<double>(bands.band[b].low_hz),
                   static_cast<double>(bands.band[b].high_hz));
    }
    const double mid = (layout.time_top + layout.time_bottom) / 2.0;
    append_svg(out,
               "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
               "transform=\"rotate(-90 %.1f %.1f)\">gain (dB)</text>\n"
               "<text x=\"%d\" y=\"%.1f\" text-anchor=\"middle\">time (s)</text>\n",
               PICTURE_PLOT_LEFT - 48.0, mid, PICTURE_PLOT_LEFT - 48.0, mid, PICTURE_WIDTH / 2,
               layout.time_bottom + 38.0);
}

void time_panel(std::string& out, const picture_layout& layout, const gain_series& series,
                const measured_bands& bands) {
    append_svg(out,
               "<text x=\"%d\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"16\">"
               "Gain per band over time (%ld frames read, %ld analysed)</text>\n",
               PICTURE_WIDTH / 2, layout.time_top - (layout.steps ? 30.0 : 18.0),
               static_cast<long>(series.frames), static_cast<long>(series.analysed_frames));
    const double total_seconds = series.frames > 0 ? series.frames * FRAME_SECONDS : 1.0;
    const picture_axis axis = time_axis_of(series);
    if (layout.steps) {
        small_time_panels(out, layout, series, bands, axis, total_seconds);
    } else {
        one_time_panel(out, layout, series, axis, total_seconds);
    }
}

void legend(std::string& out, const picture_layout& layout, const run_record& run,
            const gain_series& series, const measured_bands& bands) {
    for (int b = 0; b < series.bands; ++b) {
        const picture_point at = picture_legend_swatch(layout, b);
        const picture_band_style style = band_style(b);
        const bool absent = reference_absent(series, b);
        append_svg(out,
                   "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                   "stroke-width=\"3\"%s%s/>\n"
                   "<text x=\"%.1f\" y=\"%.1f\">band %d: %.0f - %.0f Hz",
                   at.x, at.y, at.x + PICTURE_SWATCH_LENGTH, at.y, style.colour,
                   dash_attribute(style).c_str(), absent ? " stroke-opacity=\"0.4\"" : "",
                   at.x + PICTURE_SWATCH_LENGTH + 8.0, at.y + 4.5, b,
                   static_cast<double>(bands.band[b].low_hz),
                   static_cast<double>(bands.band[b].high_hz));
        if (b < bands.listed) {
            append_svg(out, ", %+.2f dB", bands.band[b].gain_db);
        }
        out += "</text>\n";
        if (absent) {
            append_svg(out,
                       "<text x=\"%.1f\" y=\"%.1f\" font-size=\"11\" fill=\"#505050\">"
                       "no reference signal in %.0f %% of frames</text>\n",
                       at.x + PICTURE_SWATCH_LENGTH + 8.0, at.y + 18.5,
                       reference_floor_percent(series, b));
        }
    }
    if (run.flags_path != nullptr) {
        const picture_point at = picture_legend_swatch(layout, series.bands);
        append_svg(out,
                   "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.0f\" height=\"12\" fill=\"#a0a0a0\" "
                   "fill-opacity=\"0.48\"/>\n"
                   "<text x=\"%.1f\" y=\"%.1f\">inactive frames</text>\n",
                   at.x, at.y - 6.0, PICTURE_SWATCH_LENGTH, at.x + PICTURE_SWATCH_LENGTH + 8.0,
                   at.y + 4.5);
    }
}

} // namespace

std::string format_gain_picture(const run_record& run, const gain_series& series,
                                const measured_bands& bands) {
    const picture_layout layout = layout_of_series(series, bands);
    std::string out;
    out.reserve(static_cast<std::size_t>(64 * 1024 + series.bands * series.used * 40));
    append_svg(out,
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%.0f\" "
               "viewBox=\"0 0 %d %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n"
               "<title>Gain per band",
               PICTURE_WIDTH, layout.height, PICTURE_WIDTH, layout.height);
    out += delay_clause(run);
    out += "</title>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
    run_header(out, layout, run, bands);
    draw_gain_panel(out, layout, series, bands);
    time_panel(out, layout, series, bands);
    legend(out, layout, run, series, bands);
    out += "</svg>\n";
    return out;
}

bool write_picture_and_close(std::FILE* file, const std::string& svg) {
    // Written straight to the descriptor, so nothing stays buffered behind a failed write.
    bool ok = std::fflush(file) == 0;
    const int fd = fileno(file);
    const file_mark before = mark_file(fd);
    ok = ok && write_all(fd, nullptr, svg);
    if (!ok) {
        // Leave nothing rather than a picture that looks whole but is not.
        cut_back(fd, before);
    }
    return std::fclose(file) == 0 && ok;
}

} // namespace lorvenk::outputs
