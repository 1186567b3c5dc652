#include "report/gain_picture.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>


namespace {

constexpr double PLOT_LEFT = 80.0;
constexpr double PLOT_RIGHT = PICTURE_WIDTH - 40.0;
constexpr double PLOT_WIDTH = PLOT_RIGHT - PLOT_LEFT;
constexpr double BAR_TOP = PICTURE_BAR_PLOT_TOP;
constexpr double BAR_BOTTOM = PICTURE_BAR_PLOT_BOTTOM;
constexpr double TIME_TOP = 360.0;
constexpr double TIME_BOTTOM = 580.0;
constexpr double LEGEND_TOP = 640.0;
constexpr double LEGEND_ROW = 22.0;
constexpr int LEGEND_COLUMNS = 4;
constexpr double FRAME_SECONDS = 0.02;

const char* const PALETTE[] = {"#1f77b4", "#ff7f0e", "#2ca02c", "#d62728", "#9467bd",
                               "#8c564b", "#e377c2", "#393b79", "#bcbd22", "#17becf"};
constexpr int PALETTE_SIZE = sizeof PALETTE / sizeof PALETTE[0];

void append_format(std::string& out, const char* format, auto... values) {
    char text[512];
    const int len = std::snprintf(text, sizeof text, format, values...);
    if (len > 0) {
        out.append(text, static_cast<std::size_t>(std::min<int>(len, sizeof text - 1)));
    }
}

// A value axis: the range rounded out to whole steps of 1, 2 or 5 times a power of ten.
struct axis {
    double lo;
    double hi;
    double step;
};

axis nice_axis(double lo, double hi, int target_ticks) {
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

// The range of dB values to show: always holds 0 and spans at least 2 dB, with some room
// around the extremes for the value labels.
axis gain_axis(double lo, double hi) {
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

// Keeps inf and nan out of the axis range and the path coordinates, where SVG has no number for
// them; such a gain is drawn at 0 dB.
double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

double y_of(double v, const axis& a, double top, double bottom) {
    return bottom - (v - a.lo) / (a.hi - a.lo) * (bottom - top);
}

void value_grid(std::string& out, const axis& a, double top, double bottom) {
    const int ticks = static_cast<int>(std::lround((a.hi - a.lo) / a.step));
    for (int i = 0; i <= ticks; ++i) {
        const double v = a.lo + i * a.step;
        const double y = y_of(v, a, top, bottom);
        append_format(out,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#e4e4e4\"/>\n"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">%g</text>\n",
                      PLOT_LEFT, y, PLOT_RIGHT, y, PLOT_LEFT - 6.0, y + 4.0,
                      std::fabs(v) < a.step * 1e-6 ? 0.0 : v);
    }
    append_format(out,
                  "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" "
                  "transform=\"rotate(-90 %.1f %.1f)\">gain (dB)</text>\n",
                  PLOT_LEFT - 48.0, (top + bottom) / 2.0, PLOT_LEFT - 48.0, (top + bottom) / 2.0);
}

void plot_frame(std::string& out, double top, double bottom) {
    append_format(out,
                  "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"none\" "
                  "stroke=\"#808080\"/>\n",
                  PLOT_LEFT, top, PLOT_WIDTH, bottom - top);
}

void bar_panel(std::string& out, const measured_bands& bands) {
    out += "<text x=\"480\" y=\"30\" text-anchor=\"middle\" font-size=\"16\">"
           "Final gain per band (processed / reference)</text>\n";
    const int listed = bands.listed;
    const lorvenk_band* ratios = bands.band;
    double lo = 0.0;
    double hi = 0.0;
    for (int b = 0; b < listed; ++b) {
        lo = std::min(lo, finite_or_zero(ratios[b].gain_db));
        hi = std::max(hi, finite_or_zero(ratios[b].gain_db));
    }
    const axis a = gain_axis(lo, hi);
    value_grid(out, a, BAR_TOP, BAR_BOTTOM);
    if (listed == 0) {
        append_format(out, "<text x=\"480\" y=\"%.1f\" text-anchor=\"middle\">"
                           "no frame was analysed</text>\n", BAR_TOP + 30.0);
    }
    const double slot = PLOT_WIDTH / std::max(listed, 1);
    const double bar_width = std::min(slot * 0.6, 140.0);
    const double zero_y = y_of(0.0, a, BAR_TOP, BAR_BOTTOM);
    const bool narrow = slot < 110.0;
    const double small_font = std::clamp(slot / 4.5, 7.0, 11.0);
    for (int b = 0; b < listed; ++b) {
        const double gain = finite_or_zero(ratios[b].gain_db);
        const double centre = PLOT_LEFT + slot * (b + 0.5);
        const double y = y_of(gain, a, BAR_TOP, BAR_BOTTOM);
        append_format(out,
                      "<rect x=\"%.1f\" y=\"%.1f\" width=\"%.1f\" height=\"%.1f\" fill=\"%s\"/>\n",
                      centre - bar_width / 2.0, std::min(y, zero_y), bar_width,
                      std::fabs(y - zero_y), picture_band_colour(b));
        if (!narrow) {
            append_format(out,
                          "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%+.2f dB</text>\n"
                          "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">band %d</text>\n"
                          "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%.0f - %.0f Hz</text>\n",
                          centre, gain >= 0.0 ? y - 6.0 : y + 15.0, ratios[b].gain_db, centre,
                          BAR_BOTTOM + 18.0, b, centre, BAR_BOTTOM + 33.0,
                          static_cast<double>(ratios[b].low_hz),
                          static_cast<double>(ratios[b].high_hz));
            continue;
        }
        // Many bands: shorter labels in a smaller font, the edges given as upper edges only.
        append_format(out,
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"%.1f\">%+.1f</text>\n"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"%.1f\">%d</text>\n"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"%.1f\">%.0f</text>\n",
                      centre, gain >= 0.0 ? y - 4.0 : y + 4.0 + small_font, small_font,
                      ratios[b].gain_db, centre, BAR_BOTTOM + 16.0, small_font, b, centre,
                      BAR_BOTTOM + 30.0, small_font, static_cast<double>(ratios[b].high_hz));
    }
    if (narrow) {
        append_format(out,
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">band</text>\n"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"end\">to Hz</text>\n",
                      PLOT_LEFT - 6.0, BAR_BOTTOM + 16.0, PLOT_LEFT - 6.0, BAR_BOTTOM + 30.0);
    }
    plot_frame(out, BAR_TOP, BAR_BOTTOM);
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\" "
                  "stroke-width=\"1.5\"/>\n",
                  PLOT_LEFT, zero_y, PLOT_RIGHT, zero_y);
}

double time_x(double seconds, double total_seconds) {
    return PLOT_LEFT + seconds / total_seconds * PLOT_WIDTH;
}

double frame_centre_x(std::int32_t frame, double total_seconds) {
    // The half places a point in the middle of its frame: frame 0 lies at 0.01 s.
    return time_x((frame + 0.5) * FRAME_SECONDS, total_seconds);
}

// Shade level 0 (no inactive frame) to 4 (all inactive) of a bucket.
int shade_level(const gain_bucket& bucket) {
    const int inactive = bucket.frames - bucket.active_frames;
    // Also covers a bucket without frames, so the division below never has a 0 divisor.
    if (inactive == 0) {
        return 0;
    }
    // One inactive frame is enough to show: 3 of 100 give 0.12, which rounds to 0 and is lifted to
    // 1. Half of them give 2, and 90 of 100 give 3.6, so 4.
    return std::max(1, static_cast<int>(std::lround(4.0 * inactive / bucket.frames)));
}

void inactive_shading(std::string& out, const gain_series& series, double total_seconds) {
    int i = 0;
    while (i < series.used) {
        const int level = shade_level(series.buckets[i]);
        int end = i + 1;
        while (end < series.used && shade_level(series.buckets[end]) == level) {
            ++end;
        }
        if (level > 0) {
            const double start_s = static_cast<double>(i) * series.width * FRAME_SECONDS;
            const double end_s = (static_cast<double>(end - 1) * series.width +
                                  series.buckets[end - 1].frames) * FRAME_SECONDS;
            const double x0 = time_x(start_s, total_seconds);
            append_format(out,
                          "<rect x=\"%.2f\" y=\"%.1f\" width=\"%.2f\" height=\"%.1f\" "
                          "fill=\"#a0a0a0\" fill-opacity=\"%.2f\"/>\n",
                          x0, TIME_TOP, time_x(end_s, total_seconds) - x0, TIME_BOTTOM - TIME_TOP,
                          0.12 * level);
        }
        i = end;
    }
}

void band_line(std::string& out, const gain_series& series, int band, const axis& a,
               double total_seconds) {
    append_format(out,
                  "<path fill=\"none\" stroke=\"%s\" stroke-width=\"1.5\" stroke-linejoin=\"round\" "
                  "stroke-linecap=\"round\"%s d=\"",
                  picture_band_colour(band), band >= PALETTE_SIZE ? " stroke-dasharray=\"6 3\"" : "");
    bool open = false;
    for (int i = 0; i < series.used; ++i) {
        const gain_bucket& bucket = series.buckets[i];
        if (bucket.active_frames == 0) {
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
            append_format(out, "%c%.2f %.2f ", open ? 'L' : 'M',
                          frame_centre_x(frames[p], total_seconds),
                          y_of(finite_or_zero(values[p]), a, TIME_TOP, TIME_BOTTOM));
            open = true;
        }
    }
    out += "\"/>\n";
}

void time_panel(std::string& out, const gain_series& series) {
    std::int32_t analysed = 0;
    double lo = 0.0;
    double hi = 0.0;
    for (int i = 0; i < series.used; ++i) {
        const gain_bucket& bucket = series.buckets[i];
        analysed += bucket.active_frames;
        if (bucket.active_frames == 0) {
            continue;
        }
        for (int b = 0; b < series.bands; ++b) {
            lo = std::min(lo, finite_or_zero(bucket.min_db[b]));
            hi = std::max(hi, finite_or_zero(bucket.max_db[b]));
        }
    }
    append_format(out,
                  "<text x=\"480\" y=\"%.1f\" text-anchor=\"middle\" font-size=\"16\">"
                  "Gain per band over time (%ld frames read, %ld analysed)</text>\n",
                  TIME_TOP - 20.0, static_cast<long>(series.frames), static_cast<long>(analysed));
    const double total_seconds = series.frames > 0 ? series.frames * FRAME_SECONDS : 1.0;
    inactive_shading(out, series, total_seconds);
    const axis a = gain_axis(lo, hi);
    value_grid(out, a, TIME_TOP, TIME_BOTTOM);

    const axis t = nice_axis(0.0, total_seconds, 10);
    const int ticks = static_cast<int>(std::lround(t.hi / t.step));
    for (int i = 0; i <= ticks; ++i) {
        const double s = i * t.step;
        if (s > total_seconds * (1.0 + 1e-9)) {
            break;
        }
        const double x = time_x(s, total_seconds);
        append_format(out,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#808080\"/>\n"
                      "<text x=\"%.1f\" y=\"%.1f\" text-anchor=\"middle\">%g</text>\n",
                      x, TIME_BOTTOM, x, TIME_BOTTOM + 5.0, x, TIME_BOTTOM + 19.0, s);
    }
    append_format(out, "<text x=\"480\" y=\"%.1f\" text-anchor=\"middle\">time (s)</text>\n",
                  TIME_BOTTOM + 38.0);
    const double zero_y = y_of(0.0, a, TIME_TOP, TIME_BOTTOM);
    append_format(out,
                  "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"#000000\"/>\n",
                  PLOT_LEFT, zero_y, PLOT_RIGHT, zero_y);
    for (int b = 0; b < series.bands; ++b) {
        band_line(out, series, b, a, total_seconds);
    }
    plot_frame(out, TIME_TOP, TIME_BOTTOM);
}

void legend(std::string& out, const gain_series& series, const measured_bands& bands) {
    const double column = PLOT_WIDTH / LEGEND_COLUMNS;
    for (int b = 0; b <= series.bands; ++b) {
        const double x = PLOT_LEFT + column * (b % LEGEND_COLUMNS);
        const double y = LEGEND_TOP + LEGEND_ROW * (b / LEGEND_COLUMNS);
        if (b == series.bands) {
            append_format(out,
                          "<rect x=\"%.1f\" y=\"%.1f\" width=\"24\" height=\"12\" fill=\"#a0a0a0\" "
                          "fill-opacity=\"0.48\"/>\n"
                          "<text x=\"%.1f\" y=\"%.1f\">inactive frames</text>\n",
                          x, y - 10.0, x + 32.0, y);
            break;
        }
        append_format(out,
                      "<line x1=\"%.1f\" y1=\"%.1f\" x2=\"%.1f\" y2=\"%.1f\" stroke=\"%s\" "
                      "stroke-width=\"3\"%s/>\n"
                      "<text x=\"%.1f\" y=\"%.1f\">band %d: %.0f - %.0f Hz</text>\n",
                      x, y - 4.0, x + 24.0, y - 4.0, picture_band_colour(b),
                      b >= PALETTE_SIZE ? " stroke-dasharray=\"6 3\"" : "", x + 32.0, y, b,
                      static_cast<double>(bands.band[b].low_hz),
                      static_cast<double>(bands.band[b].high_hz));
    }
}

} // namespace

const char* picture_band_colour(int band) { return PALETTE[band % PALETTE_SIZE]; }

std::string format_gain_picture(const gain_series& series, const measured_bands& bands) {
    const int legend_rows = series.bands / LEGEND_COLUMNS + 1;
    const double height = LEGEND_TOP + LEGEND_ROW * legend_rows;
    std::string out;
    out.reserve(static_cast<std::size_t>(64 * 1024 + series.bands * series.used * 40));
    append_format(out,
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%.0f\" "
                  "viewBox=\"0 0 %d %.0f\" font-family=\"sans-serif\" font-size=\"12\">\n"
                  "<title>Gain per band</title>\n"
                  "<rect width=\"100%%\" height=\"100%%\" fill=\"#ffffff\"/>\n",
                  PICTURE_WIDTH, height, PICTURE_WIDTH, height);
    bar_panel(out, bands);
    time_panel(out, series);
    legend(out, series, bands);
    out += "</svg>\n";
    return out;
}

bool write_picture_and_close(std::FILE* file, const std::string& svg) {
    // Written straight to the descriptor, so nothing stays buffered behind a failed write.
    bool ok = std::fflush(file) == 0;
    const int fd = fileno(file);
    struct stat before {};
    const bool sized = ::fstat(fd, &before) == 0 && S_ISREG(before.st_mode);
    const char* data = svg.data();
    std::size_t left = svg.size();
    while (ok && left > 0) {
        const ssize_t wrote = ::write(fd, data, left);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            ok = false;
            break;
        }
        data += wrote;
        left -= static_cast<std::size_t>(wrote);
    }
    if (!ok && sized) {
        // Leave nothing rather than a picture that looks whole but is not.
        static_cast<void>(::ftruncate(fd, before.st_size));
    }
    return std::fclose(file) == 0 && ok;
}
