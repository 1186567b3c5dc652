// The gain picture (-g) of whole runs of the built binary: what its header names, the step plot
// over log frequency, bands without reference signal, tiny bars and 25 band styles, looked at
// in the SVG text and, rendered by rsvg-convert, pixel by pixel.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "csv_cells.h"
#include "outputs/json_record.h"
#include "outputs/picture_layout.h"
#include "png_pixels.h"
#include "svg_check.h"
#include "tool_run.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> run_args(const char* rate) {
    return {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r", rate, "-q"};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The sum of sines of the given frequencies and amplitudes, rounded to samples.
std::vector<short> tones(int count, double fs,
                         const std::vector<std::pair<double, double>>& parts) {
    std::vector<short> s(count);
    for (int n = 0; n < count; ++n) {
        double v = 0.0;
        for (const auto& [hz, amplitude] : parts) {
            v += amplitude * std::sin(2.0 * M_PI * hz * n / fs);
        }
        s[n] = static_cast<short>(std::lround(v));
    }
    return s;
}

unsigned rgb_of(const char* colour) {
    unsigned rgb = 0;
    std::sscanf(colour + 1, "%x", &rgb);
    return rgb;
}

bool is_colour(const unsigned char* p, unsigned rgb) {
    return p[0] == (rgb >> 16 & 0xff) && p[1] == (rgb >> 8 & 0xff) && p[2] == (rgb & 0xff);
}

// Within `limit` of the colour, summed over the channels: the body of an antialiased line.
bool near_colour(const unsigned char* p, unsigned rgb, int limit) {
    return std::abs(p[0] - static_cast<int>(rgb >> 16 & 0xff)) +
               std::abs(p[1] - static_cast<int>(rgb >> 8 & 0xff)) +
               std::abs(p[2] - static_cast<int>(rgb & 0xff)) <
           limit;
}

struct pixel_box {
    int left = -1;
    int right = -1;
    int top = -1;
    int bottom = -1;
    long count = 0;
    double mean_y = 0.0;
};

// Where a colour lies exactly within rows top..bottom and columns left..right.
pixel_box find_colour(const rgba_image& image, unsigned rgb, double top, double bottom,
                      double left = 0.0, double right = PICTURE_WIDTH) {
    pixel_box box;
    double sum_y = 0.0;
    for (int y = static_cast<int>(top); y <= static_cast<int>(bottom) && y < image.height; ++y) {
        for (int x = static_cast<int>(left); x < static_cast<int>(right) && x < image.width; ++x) {
            if (!is_colour(image.at(x, y), rgb)) {
                continue;
            }
            box.left = box.left < 0 ? x : std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = box.top < 0 ? y : box.top;
            box.bottom = y;
            sum_y += y;
            ++box.count;
        }
    }
    box.mean_y = box.count > 0 ? sum_y / box.count : -1.0;
    return box;
}

// The dB values of the value grid whose labels lie between two rows.
std::vector<double> grid_values(const std::string& svg, double top, double bottom) {
    std::vector<double> values;
    const std::string marker = "\" text-anchor=\"end\">";
    for (std::size_t at = svg.find(marker); at != std::string::npos;
         at = svg.find(marker, at + 1)) {
        const std::size_t y_at = svg.rfind(" y=\"", at);
        const double y = std::atof(svg.c_str() + y_at + 4);
        if (y >= top && y <= bottom + 5.0) {
            values.push_back(std::atof(svg.c_str() + at + marker.size()));
        }
    }
    return values;
}

std::vector<float> edges_of(const std::string& list) {
    std::vector<float> edges;
    for (const char* p = list.c_str(); *p != '\0';) {
        char* end = nullptr;
        edges.push_back(std::strtof(p, &end));
        p = *end == ',' ? end + 1 : end;
    }
    return edges;
}

TEST(GainPicture, HeaderNamesTheRunAndTheSameRunDrawsTheSameBytes) {
    scratch_dir dir;
    // Markup characters, a control character and a byte that is not UTF-8 in the names.
    const std::string ref_name = "ref & <a>.raw";
    const std::string proc_name = "proc \"b\" \x01\xff \xc3\xa9.raw";
    write_pcm(dir.path / ref_name, noise(50 * 320, 8000, 3));
    write_pcm(dir.path / proc_name, noise(50 * 320, 4000, 4));
    std::vector<short> flags(50, 1);
    flags[7] = 0;
    write_pcm(dir.path / "f.vad", flags);
    const std::vector<std::string> args = {"-i", ref_name, "-o", proc_name, "-t", "r.txt",
                                           "-r", "16000",  "-v", "f.vad",   "-q"};
    ASSERT_EQ(run_tool(dir.path, with(args, {"-g", "one.svg"})).status, 0);
    ASSERT_EQ(run_tool(dir.path, with(args, {"-g", "two.svg"})).status, 0);
    const std::string svg = read_file(dir.path / "one.svg");
    EXPECT_EQ(svg, read_file(dir.path / "two.svg")) << "the same run draws the same bytes";

    for (const std::string& line : {
             std::string("(lorvenk ") + TOOL_VERSION + ")</text>",
             std::string("reference:</tspan> ref &amp; &lt;a&gt;.raw</text>"),
             std::string("processed:</tspan> proc &quot;b&quot; \\x01\\xFF \xc3\xa9.raw</text>"),
             std::string("flags:</tspan> f.vad</text>"),
             std::string("rate:</tspan> 16000 Hz, 20 ms frames: 50 read, 49 analysed</text>"),
             std::string("band edges (Hz):</tspan> 0, 4000, 8000</text>"),
             std::string(">inactive frames</text>"),
         }) {
        EXPECT_TRUE(contains(svg, line)) << line;
    }
    const std::time_t now = std::time(nullptr);
    char year[8];
    std::strftime(year, sizeof year, "%Y", std::gmtime(&now));
    EXPECT_FALSE(contains(svg, year)) << "no date in the picture";
    expect_self_contained(dir.path / "one.svg");

    // Without a flag file the header says so and the legend has no inactive frames.
    ASSERT_EQ(run_tool(dir.path, {"-i", ref_name, "-o", proc_name, "-t", "r.txt", "-r", "16000",
                                  "-q", "-g", "all.svg"})
                  .status,
              0);
    const std::string all = read_file(dir.path / "all.svg");
    EXPECT_TRUE(contains(all, "flags:</tspan> none, every frame analysed</text>"));
    EXPECT_FALSE(contains(all, "inactive frames"));

    if (!have_program("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    const rgba_image image = render_svg(dir.path / "one.svg");
    EXPECT_EQ(image.width, PICTURE_WIDTH);
}

// Eight bands, a tone in the middle of each, every band 3 dB above the one below: each band
// is a flat segment from its lower to its upper edge on the log axis, one step higher each.
TEST(GainPicture, StepPlotSegmentsSpanTheirBandsOnALogFrequencyAxis) {
    if (!have_program("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    scratch_dir dir;
    const std::vector<float> table = edges_of("250,500,1000,1500,2500,4000,6000,8000");
    const double centres[8] = {125, 375, 750, 1250, 2000, 3250, 5000, 7000};
    std::vector<std::pair<double, double>> ref_tones;
    std::vector<std::pair<double, double>> proc_tones;
    for (int b = 0; b < 8; ++b) {
        ref_tones.emplace_back(centres[b], 3000.0);
        proc_tones.emplace_back(centres[b], 3000.0 * std::pow(10.0, (b - 4) * 3.0 / 20.0));
    }
    write_pcm(dir.path / "ref.raw", tones(40 * 320, 16000.0, ref_tones));
    write_pcm(dir.path / "proc.raw", tones(40 * 320, 16000.0, proc_tones));
    ASSERT_EQ(
        run_tool(dir.path, with(run_args("16000"),
                                {"-b", "250,500,1000,1500,2500,4000,6000,8000", "-g", "g.svg"}))
            .status,
        0);
    const std::string svg = read_file(dir.path / "g.svg");
    EXPECT_TRUE(contains(svg, ">frequency (Hz, logarithmic; band 0 starts at 0 Hz)</text>"));

    const picture_layout layout = layout_picture(table.data(), 8, false);
    ASSERT_TRUE(layout.steps);
    const rgba_image image = render_svg(dir.path / "g.svg");
    double previous_y = 0.0;
    double first_step = 0.0;
    for (int b = 0; b < 8; ++b) {
        SCOPED_TRACE(b);
        const pixel_box box =
            find_colour(image, rgb_of(band_style(b).colour), layout.gain_top, layout.gain_bottom);
        ASSERT_GT(box.count, 0);
        const double low = b == 0 ? PICTURE_PLOT_LEFT : picture_frequency_x(layout, table[b - 1]);
        const double high = picture_frequency_x(layout, table[b]);
        EXPECT_NEAR(box.left, low, 2.0);
        EXPECT_NEAR(box.right + 1, high, 2.0);
        EXPECT_LE(box.bottom - box.top, 3) << "a flat segment";
        if (b > 0) {
            // 3 dB higher is the same number of rows higher at every step.
            const double step = previous_y - box.mean_y;
            EXPECT_GT(step, 10.0);
            first_step = b == 1 ? step : first_step;
            EXPECT_NEAR(step, first_step, 1.5);
        }
        previous_y = box.mean_y;
    }
}

// 8000 Hz, bands 0-1500 and 1500-4000 Hz. The reference is a 2000 Hz tone that is exact in
// integers (0, A, 0, -A): at amplitude 2 its leakage below 1500 Hz stays under the floor, at
// 1000 it does not. The first 60 of 100 frames hold the quiet tone while the processed
// signal carries a loud 500 Hz tone: band 0's gain there is set by the floor.
TEST(GainPicture, BandWithoutReferenceSignalIsHatchedAndLeftOutOfItsLineAndOfTheScale) {
    scratch_dir dir;
    const int frames = 100;
    const int quiet_frames = 60;
    std::vector<short> ref(frames * 160);
    std::vector<short> proc(frames * 160);
    for (int n = 0; n < frames * 160; ++n) {
        const int amplitude = n < quiet_frames * 160 ? 2 : 1000;
        const int pattern[4] = {0, 1, 0, -1};
        ref[n] = static_cast<short>(amplitude * pattern[n % 4]);
        // Loud in the quiet frames; later a faint one lifts band 0 about a dB above band 1,
        // so that the two lines do not cover each other.
        const double extra = n < quiet_frames * 160 ? 1000.0 : 10.0;
        proc[n] = static_cast<short>(
            std::lround(2.0 * ref[n] + extra * std::sin(2.0 * M_PI * 500.0 * n / 8000.0)));
    }
    write_pcm(dir.path / "ref.raw", ref);
    write_pcm(dir.path / "proc.raw", proc);
    ASSERT_EQ(run_tool(dir.path,
                       with(run_args("8000"), {"-b", "1500,4000", "-p", "t.csv", "-g", "g.svg"}))
                  .status,
              0);
    // The fixture is what it claims: band 0's reference at the floor in exactly 60 frames.
    const csv_table trace = read_csv(read_file(dir.path / "t.csv"));
    int floor_rows = 0;
    for (std::size_t row = 0; row < trace.rows.size(); ++row) {
        // 10 log10 of the floor, 0.03: a mean at the floor
        floor_rows +=
            trace.cell(row, "active") == "1" && trace.cell(row, "ref_db_0") == "-15.228788";
    }
    ASSERT_EQ(floor_rows, quiet_frames);

    const std::string svg = read_file(dir.path / "g.svg");
    EXPECT_TRUE(contains(svg, ">no reference signal in 60 % of frames</text>"));
    int notes = 0;
    for (std::size_t at = svg.find("no reference signal"); at != std::string::npos;
         at = svg.find("no reference signal", at + 1)) {
        ++notes;
    }
    EXPECT_EQ(notes, 2) << "band 0 only: under its bar and in the legend";
    const picture_layout layout = layout_picture(edges_of("1500,4000").data(), 2, true);
    // Band 0's floor frames would reach far above +50 dB; without them both panels' axes stay
    // near the +6 dB of the rest.
    const std::vector<double> time_axis = grid_values(svg, layout.time_top, layout.time_bottom);
    ASSERT_FALSE(time_axis.empty());
    EXPECT_LT(*std::max_element(time_axis.begin(), time_axis.end()), 20.0);
    const std::vector<double> gain_axis = grid_values(svg, layout.gain_top, layout.gain_bottom);
    ASSERT_FALSE(gain_axis.empty());
    EXPECT_LT(*std::max_element(gain_axis.begin(), gain_axis.end()), 20.0);

    if (!have_program("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    const rgba_image image = render_svg(dir.path / "g.svg");
    // Bars: band 1 solid, band 0 hatched over a faded fill (few pixels of its full colour).
    const double slot = (PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT) / 2.0;
    const pixel_box marked =
        find_colour(image, rgb_of(band_style(0).colour), layout.gain_top, layout.gain_bottom,
                    PICTURE_PLOT_LEFT, PICTURE_PLOT_LEFT + slot);
    const pixel_box solid =
        find_colour(image, rgb_of(band_style(1).colour), layout.gain_top, layout.gain_bottom,
                    PICTURE_PLOT_LEFT + slot, PICTURE_PLOT_RIGHT);
    ASSERT_GT(solid.count, 1000);
    EXPECT_LT(marked.count, solid.count / 5);
    long tinted = 0;
    for (int y = static_cast<int>(layout.gain_top); y < static_cast<int>(layout.gain_bottom); ++y) {
        const unsigned char* p = image.at(static_cast<int>(PICTURE_PLOT_LEFT + slot / 2.0), y);
        tinted += p[2] > p[0] + 20; // bluish: the faded fill or the hatching of band 0
    }
    EXPECT_GT(tinted, 20) << "band 0's bar is drawn";

    // Time panel: band 0's line only where its reference had signal, band 1's throughout.
    const double split_x =
        PICTURE_PLOT_LEFT + (PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT) * quiet_frames / frames;
    long band0_before = 0;
    long band0_after = 0;
    long band1_before = 0;
    for (int y = static_cast<int>(layout.time_top) + 1; y < static_cast<int>(layout.time_bottom);
         ++y) {
        for (int x = static_cast<int>(PICTURE_PLOT_LEFT) + 2;
             x < static_cast<int>(PICTURE_PLOT_RIGHT) - 1; ++x) {
            const unsigned char* p = image.at(x, y);
            const bool band0 = near_colour(p, rgb_of(band_style(0).colour), 90);
            band0_before += band0 && x < split_x - 4;
            band0_after += band0 && x > split_x + 4;
            band1_before += near_colour(p, rgb_of(band_style(1).colour), 90) && x < split_x - 4;
        }
    }
    EXPECT_EQ(band0_before, 0);
    EXPECT_GT(band0_after, 100);
    EXPECT_GT(band1_before, 100);
}

TEST(GainPicture, BarUnderAPixelStillShowsAsAMarkWithItsValue) {
    if (!have_program("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    scratch_dir dir;
    const std::vector<short> signal = noise(30 * 320, 6000, 11);
    write_pcm(dir.path / "ref.raw", signal);
    write_pcm(dir.path / "proc.raw", signal);
    ASSERT_EQ(run_tool(dir.path, with(run_args("16000"), {"-g", "g.svg"})).status, 0);
    const std::string svg = read_file(dir.path / "g.svg");
    const std::string value = ">+0.00 dB</text>"; // +0.000043 dB, a ratio of exactly 1
    ASSERT_NE(svg.find(value), std::string::npos);
    EXPECT_NE(svg.find(value), svg.rfind(value)) << "both bands carry their value";

    const picture_layout layout = layout_picture(edges_of("4000,8000").data(), 2, false);
    const rgba_image image = render_svg(dir.path / "g.svg");
    for (int b = 0; b < 2; ++b) {
        SCOPED_TRACE(b);
        const pixel_box box =
            find_colour(image, rgb_of(band_style(b).colour), layout.gain_top, layout.gain_bottom);
        ASSERT_GT(box.count, 0) << "the bar is seen";
        EXPECT_LE(box.bottom - box.top, 3);
        EXPECT_GT(box.right - box.left, 100);
    }
}

namespace {

// 25 bands at 48000 Hz, narrow ones among them, over noise halved in amplitude.
constexpr const char* TWENTY_FIVE_BAND_EDGES =
    "200,300,400,500,630,800,1000,1250,1600,2000,2500,3150,4000,5000,"
    "6300,8000,9000,10000,11000,12500,14000,16000,17000,18500,20000";

// Runs the tool on that pair in `dir`, with its picture in g.svg and its entry in r.txt;
// true when the run completes.
bool run_twenty_five_bands(const scratch_dir& dir) {
    const std::vector<short> signal = noise(20 * 960, 8000, 5);
    std::vector<short> half(signal);
    for (short& v : half) {
        v = static_cast<short>(v / 2);
    }
    write_pcm(dir.path / "ref.raw", signal);
    write_pcm(dir.path / "proc.raw", half);
    return run_tool(dir.path,
                    with(run_args("48000"), {"-b", TWENTY_FIVE_BAND_EDGES, "-g", "g.svg"}))
               .status == 0;
}

} // namespace

// 25 bands at 48000 Hz: the header lists every edge, the step plot carries them, and every
// band has its own colour and dash, in the SVG and in the rendered legend.
TEST(GainPicture, TwentyFiveBandsHaveTwentyFiveStyles) {
    const std::string edges = TWENTY_FIVE_BAND_EDGES;
    scratch_dir dir;
    ASSERT_TRUE(run_twenty_five_bands(dir));
    const std::string svg = read_file(dir.path / "g.svg");
    EXPECT_TRUE(contains(svg, "band edges (Hz):</tspan> 0, 200, 300, 400, 500, 630, 800, 1000, "
                              "1250, 1600, 2000, 2500, 3150, 4000,</text>"));
    EXPECT_TRUE(contains(svg, ">5000, 6300, 8000, 9000, 10000, 11000, 12500, 14000, 16000, "
                              "17000, 18500, 20000</text>"));
    EXPECT_TRUE(contains(svg, "band 24: 18500 - 20000 Hz, -6."));

    std::set<std::pair<std::string, std::string>> styles;
    for (int b = 0; b < 25; ++b) {
        styles.emplace(band_style(b).colour, band_style(b).dash);
    }
    EXPECT_EQ(styles.size(), 25u);
    // Every band's line over time is drawn in its own style.
    std::set<std::string> line_styles;
    for (std::size_t at = svg.find("<path fill=\"none\" stroke=\"#"); at != std::string::npos;
         at = svg.find("<path fill=\"none\" stroke=\"#", at + 1)) {
        const std::size_t end = svg.find(" d=\"", at);
        line_styles.insert(svg.substr(at, end - at));
    }
    EXPECT_EQ(line_styles.size(), 25u);

    if (!have_program("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    const picture_layout layout = layout_picture(edges_of(edges).data(), 25, false);
    const rgba_image image = render_svg(dir.path / "g.svg");
    std::set<std::pair<unsigned, std::string>> seen;
    for (int b = 0; b < 25; ++b) {
        const picture_point at = picture_legend_swatch(layout, b);
        const unsigned rgb = rgb_of(band_style(b).colour);
        std::string pattern;
        for (int x = static_cast<int>(at.x); x < static_cast<int>(at.x + PICTURE_SWATCH_LENGTH);
             ++x) {
            const unsigned char* p = image.at(x, static_cast<int>(at.y));
            pattern += is_colour(p, rgb) ? '#' : p[0] > 240 && p[1] > 240 && p[2] > 240 ? '.' : '~';
        }
        EXPECT_NE(pattern.find('#'), std::string::npos) << b << ": " << pattern;
        seen.emplace(rgb, pattern);
    }
    EXPECT_EQ(seen.size(), 25u) << "no two legend swatches look alike";
}

} // namespace

namespace {

struct text_box {
    double left;
    double right;
    double top;
    double bottom;
};

bool overlap(const text_box& a, const text_box& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

} // namespace

// With many bands, narrow ones among them: every band's value is written in the step plot,
// matching the results entry, no two values on top of each other; and every band's gain over
// time has a panel of its own, its line inside it.
TEST(GainPicture, EveryBandOfAStepPlotShowsItsValueAndHasItsOwnPanelOverTime) {
    const std::string edges = TWENTY_FIVE_BAND_EDGES;
    scratch_dir dir;
    ASSERT_TRUE(run_twenty_five_bands(dir));
    const std::string svg = read_file(dir.path / "g.svg");
    const picture_layout layout = layout_picture(edges_of(edges).data(), 25, false);

    // The values as the entry prints them, to one decimal.
    std::vector<std::string> expected;
    const std::string entry = read_file(dir.path / "r.txt");
    const std::regex line("critical band .*= +([-+0-9.]+) dB");
    for (auto m = std::sregex_iterator(entry.begin(), entry.end(), line);
         m != std::sregex_iterator(); ++m) {
        char text[32];
        std::snprintf(text, sizeof text, "%+.1f", std::atof((*m)[1].str().c_str()));
        expected.push_back(text);
    }
    ASSERT_EQ(expected.size(), 25u);
    const std::regex label("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\" text-anchor=\"(\\w+)\" "
                           "font-size=\"10\"( transform=\"rotate\\(-90 [0-9. ]+\\)\")?>([-+0-9.]+)"
                           "</text>");
    std::vector<std::string> values;
    std::vector<text_box> boxes;
    for (auto m = std::sregex_iterator(svg.begin(), svg.end(), label); m != std::sregex_iterator();
         ++m) {
        const double x = std::atof((*m)[1].str().c_str());
        const double y = std::atof((*m)[2].str().c_str());
        const std::string anchor = (*m)[3];
        const bool upright = (*m)[4].matched;
        const double length = 6.0 * static_cast<double>((*m)[5].length()); // 10 px digits
        values.push_back((*m)[5]);
        if (upright) { // turned a quarter left about (x, y): from y up (start) or down (end)
            boxes.push_back({x - 8.0, x + 1.0, anchor == "start" ? y - length : y,
                             anchor == "start" ? y : y + length});
        } else {
            boxes.push_back({x - length / 2.0, x + length / 2.0, y - 8.0, y + 1.0});
        }
    }
    EXPECT_EQ(values, expected);
    for (std::size_t a = 0; a < boxes.size(); ++a) {
        EXPECT_GE(boxes[a].top, layout.gain_top) << "band " << a;
        EXPECT_LE(boxes[a].bottom, layout.gain_bottom) << "band " << a;
        for (std::size_t b = a + 1; b < boxes.size(); ++b) {
            EXPECT_FALSE(overlap(boxes[a], boxes[b]))
                << "the values of bands " << a << " and " << b;
        }
    }

    // Over time: each band's line within its own panel, the panel titled with the band.
    const double width =
        (PICTURE_PLOT_RIGHT - PICTURE_PLOT_LEFT - PICTURE_TIME_GAP * (PICTURE_TIME_COLUMNS - 1)) /
        PICTURE_TIME_COLUMNS;
    std::size_t at = svg.find("Gain per band over time");
    ASSERT_NE(at, std::string::npos);
    const float upper[25] = {200,   300,   400,   500,   630,   800,   1000, 1250, 1600,
                             2000,  2500,  3150,  4000,  5000,  6300,  8000, 9000, 10000,
                             11000, 12500, 14000, 16000, 17000, 18500, 20000};
    for (int b = 0; b < 25; ++b) {
        const double left =
            PICTURE_PLOT_LEFT + (b % PICTURE_TIME_COLUMNS) * (width + PICTURE_TIME_GAP);
        const double top = layout.time_top + (b / PICTURE_TIME_COLUMNS) * PICTURE_TIME_ROW;
        char title[96];
        std::snprintf(title, sizeof title,
                      "<text x=\"%.1f\" y=\"%.1f\" font-size=\"12\">band %d: %.0f - %.0f Hz</text>",
                      left, top - 5.0, b, b == 0 ? 0.0 : static_cast<double>(upper[b - 1]),
                      static_cast<double>(upper[b]));
        EXPECT_TRUE(contains(svg, title)) << title;
        const picture_band_style style = band_style(b);
        const std::string path_start =
            std::string("<path fill=\"none\" stroke=\"") + style.colour + "\" stroke-width=\"1.5\"";
        at = svg.find(path_start, at);
        ASSERT_NE(at, std::string::npos) << "band " << b;
        const std::size_t d = svg.find(" d=\"", at) + 4;
        const std::string points = svg.substr(d, svg.find('"', d) - d);
        int seen = 0;
        for (const char* p = points.c_str(); *p != '\0';) {
            if (*p == 'M' || *p == 'L' || *p == ' ') {
                ++p;
                continue;
            }
            char* end = nullptr;
            const double x = std::strtod(p, &end);
            const double y = std::strtod(end, &end);
            p = end;
            EXPECT_TRUE(x >= left && x <= left + width && y >= top && y <= top + PICTURE_TIME_CELL)
                << "band " << b << " at " << x << ", " << y;
            ++seen;
        }
        EXPECT_GT(seen, 10) << "band " << b;
        at = d;
    }
    EXPECT_LE(layout.time_bottom, layout.legend_top);
}
