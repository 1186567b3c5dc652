// The per-frame trace (-p) and the gain picture (-g): whole runs of the built binary, the
// picture rendered and looked at pixel by pixel, and the bounded reducer in-process.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "csv_cells.h"
#include "outputs/gain_picture.h"
#include "outputs/gain_series.h"
#include "png_pixels.h"
#include "report_fixtures.h"
#include "svg_check.h"
#include "tool_run.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace fs = std::filesystem;

namespace {

const fs::path EXAMPLES = fs::path(LORVENK_SOURCE_DIR) / "examples";

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep)) {
        parts.push_back(part);
    }
    if (!text.empty() && text.back() == sep) {
        parts.emplace_back();
    }
    return parts;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines = split(text, '\n');
    if (!lines.empty() && lines.back().empty()) {
        lines.pop_back();
    }
    return lines;
}

// The results entry without its first line, which repeats the command line.
std::string entry_after_command_line(const std::string& results) {
    return results.substr(results.find('\n'));
}

std::vector<std::string> run_args(const char* rate) {
    return {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r", rate};
}

TEST(FrameTrace, ConstantGainOnEveryActiveRowAndEmptyCellsOnInactiveRows) {
    scratch_dir dir;
    const int frames = 60;
    const std::vector<short> ref = noise(frames * 320 + 100, 8000, 7);
    std::vector<short> proc(ref);
    for (short& v : proc) {
        v = static_cast<short>(v * 2);
    }
    std::vector<short> flags(frames);
    for (int f = 0; f < frames; ++f) {
        flags[f] = static_cast<short>(f % 5 == 0 || f == 17 ? 0 : 1 + f);
    }
    write_pcm(dir.path / "ref.raw", ref);
    write_pcm(dir.path / "proc.raw", proc);
    write_pcm(dir.path / "f.vad", flags);

    const std::vector<std::string> plain = with(run_args("16000"), {"-v", "f.vad"});
    const tool_result without = run_tool(dir.path, plain);
    const std::string entry_without = read_file(dir.path / "r.txt");
    fs::remove(dir.path / "r.txt");
    const tool_result traced = run_tool(dir.path, with(plain, {"-p", "t.csv", "-g", "g.svg"}));
    ASSERT_EQ(traced.status, 0);
    EXPECT_EQ(traced.console, without.console);
    EXPECT_EQ(entry_after_command_line(read_file(dir.path / "r.txt")),
              entry_after_command_line(entry_without));

    const std::string trace_text = read_file(dir.path / "t.csv");
    const std::vector<std::string> rows = lines_of(trace_text);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(frames + 1));
    EXPECT_EQ(rows[0],
              "frame,time_s,active,ref_db_0,proc_db_0,gain_db_0,ref_db_1,proc_db_1,gain_db_1,"
              "ref_dbfs_0,proc_dbfs_0,ref_dbfs_1,proc_dbfs_1");
    const csv_table trace = read_csv(trace_text);
    for (int f = 0; f < frames; ++f) {
        SCOPED_TRACE(rows[f + 1]);
        const auto row = static_cast<std::size_t>(f);
        const auto cell = [&](const char* name, int band) {
            return trace.cell(row, name + std::to_string(band));
        };
        ASSERT_EQ(trace.rows[row].size(), trace.columns.size()); // a cell under every column
        char time[16];
        std::snprintf(time, sizeof time, "%.2f", f * 0.02);
        EXPECT_EQ(trace.cell(row, "frame"), std::to_string(f));
        EXPECT_EQ(trace.cell(row, "time_s"), time);
        EXPECT_EQ(trace.cell(row, "active"), flags[f] == 0 ? "0" : "1");
        for (int b = 0; b < 2; ++b) {
            if (flags[f] == 0) { // an inactive frame: every figure's cell empty
                for (const char* name :
                     {"ref_db_", "proc_db_", "gain_db_", "ref_dbfs_", "proc_dbfs_"}) {
                    EXPECT_EQ(cell(name, b), "") << name << b;
                }
                continue;
            }
            EXPECT_EQ(cell("gain_db_", b), "6.020600");
            const double ref_db = std::stod(cell("ref_db_", b));
            EXPECT_NEAR(std::stod(cell("proc_db_", b)) - ref_db, 6.0206, 2e-6);
            EXPECT_GT(ref_db, 30.0); // well above the floor
            // Twice the amplitude is 6.0206 dB up in level too; noise of a quarter of full
            // scale lies below 0 dBFS.
            const double ref_dbfs = std::stod(cell("ref_dbfs_", b));
            EXPECT_NEAR(std::stod(cell("proc_dbfs_", b)) - ref_dbfs, 6.0206, 1e-5);
            EXPECT_LT(ref_dbfs, -10.0);
        }
    }
}

// The trace's means, summed back from dB, give the entry's ratio on a real recording.
TEST(FrameTrace, SummedMeansReproduceTheEntrysRatios) {
    scratch_dir dir;
    const tool_result r = run_tool(dir.path, {"-i", (EXAMPLES / "speech_16k.raw").string(), "-o",
                                              (EXAMPLES / "speech_16k_lowpass3400.raw").string(),
                                              "-t", "r.txt", "-r", "16000", "-p", "t.csv"});
    ASSERT_EQ(r.status, 0);
    const csv_table trace = read_csv(read_file(dir.path / "t.csv"));
    ASSERT_FALSE(trace.rows.empty());
    double ref_sum[2] = {0, 0};
    double proc_sum[2] = {0, 0};
    for (std::size_t row = 0; row < trace.rows.size(); ++row) {
        ASSERT_EQ(trace.cell(row, "active"), "1");
        for (int b = 0; b < 2; ++b) {
            const std::string band = std::to_string(b);
            ref_sum[b] += std::pow(10.0, std::stod(trace.cell(row, "ref_db_" + band)) / 10.0);
            proc_sum[b] += std::pow(10.0, std::stod(trace.cell(row, "proc_db_" + band)) / 10.0);
        }
    }
    const std::string results = read_file(dir.path / "r.txt");
    const std::regex band_line(R"(critical band +(\d+) .*= +([-+0-9.]+) dB)");
    int seen = 0;
    for (std::sregex_iterator it(results.begin(), results.end(), band_line), end; it != end; ++it) {
        const int b = std::stoi((*it)[1]);
        const double entry_db = std::stod((*it)[2]);
        EXPECT_NEAR(10.0 * std::log10(proc_sum[b] / ref_sum[b] + 0.00001), entry_db, 1e-4) << b;
        ++seen;
    }
    EXPECT_EQ(seen, 2);
}

struct output_fault_case {
    const char* name;
    std::vector<std::string> extra;
    std::string console_tail;
};

void PrintTo(const output_fault_case& c, std::ostream* os) {
    *os << c.name;
}

class OutputFaults : public ::testing::TestWithParam<output_fault_case> {};

const std::string ECHOES = "\nReference file:  ref.raw\nEvaluated file:  proc.raw\n"
                           "Results text file: r.txt\n Sampling frequency =  8000 Hz\n\n";
const std::string TWO_FRAMES = " Frame:     0\r Frame:     1\r";

TEST_P(OutputFaults, PrintTheMessageExitWithOneAndAppendNothing) {
    const output_fault_case& c = GetParam();
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", noise(2 * 160 + 3, 3000, 1));
    write_pcm(dir.path / "proc.raw", noise(2 * 160 + 3, 3000, 2));
    write_pcm(dir.path / "one.vad", {1});
    const tool_result r = run_tool(dir.path, with(run_args("8000"), c.extra));
    EXPECT_EQ(r.console, BANNER + ECHOES + c.console_tail);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(read_file(dir.path / "r.txt"), "");
    if (fs::exists(dir.path / "g.svg")) {
        EXPECT_EQ(fs::file_size(dir.path / "g.svg"), 0u) << "a failed run leaves no picture";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputFaults,
    ::testing::ValuesIn(std::vector<output_fault_case>{
        {"trace_cannot_open",
         {"-p", "no/dir/t.csv"},
         "Error opening trace file: no/dir/t.csv !!\n"},
        {"picture_cannot_open",
         {"-g", "no/dir/g.svg"},
         "Error opening picture file: no/dir/g.svg !!\n"},
        {"trace_write_fails",
         {"-p", "/dev/full"},
         TWO_FRAMES + "Error writing trace file: /dev/full !!\n"},
        {"picture_write_fails",
         {"-g", "/dev/full"},
         TWO_FRAMES + "Error writing picture file: /dev/full !!\n"},
        {"run_fails_after_picture_opened",
         {"-g", "g.svg", "-v", "one.vad"},
         "VAD File:  one.vad\n\n Frame:     0\r Frame:     1\r"
         "Warning: execution terminated caused by missing data in the VAD file:\n"
         "         the VAD file must have the same length as the # of Frames!\n"},
    }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GainPicture, ExampleIsSelfContainedAndRendersToAPictureThatIsNotBlank) {
    scratch_dir dir;
    const tool_result r =
        run_tool(dir.path, {"-i", (EXAMPLES / "speech_16k.raw").string(), "-o",
                            (EXAMPLES / "speech_16k_lowpass3400.raw").string(), "-t", "r.txt", "-r",
                            "16000", "-v", (EXAMPLES / "speech_16k.vad").string(), "-g", "g.svg"});
    ASSERT_EQ(r.status, 0);
    expect_self_contained(dir.path / "g.svg");
    if (!have_program("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    const rgba_image image = render_svg(dir.path / "g.svg");
    ASSERT_EQ(image.width, PICTURE_WIDTH);
    std::size_t inked = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            inked += p[0] < 200 || p[1] < 200 || p[2] < 200;
        }
    }
    EXPECT_GT(inked, static_cast<std::size_t>(image.width) * image.height / 50);
}

struct pixel_rows {
    int top = -1;
    int bottom = -1;
};

// The rows that hold a band's colour exactly within the final-gain panel's plot area.
pixel_rows bar_rows(const rgba_image& image, const picture_layout& layout, int band) {
    unsigned rgb = 0;
    std::sscanf(band_style(band).colour + 1, "%x", &rgb);
    pixel_rows rows;
    for (int y = static_cast<int>(layout.gain_top); y <= static_cast<int>(layout.gain_bottom);
         ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned char* p = image.at(x, y);
            if (p[0] == (rgb >> 16 & 0xff) && p[1] == (rgb >> 8 & 0xff) && p[2] == (rgb & 0xff)) {
                rows.top = rows.top < 0 ? y : rows.top;
                rows.bottom = y;
                break;
            }
        }
    }
    return rows;
}

std::vector<short> two_tones(int count, double amp_1k, double amp_6k) {
    std::vector<short> s(count);
    for (int n = 0; n < count; ++n) {
        const double t = n / 16000.0;
        s[n] = static_cast<short>(std::lround(amp_1k * std::sin(2 * M_PI * 1000 * t) +
                                              amp_6k * std::sin(2 * M_PI * 6000 * t)));
    }
    return s;
}

TEST(GainPicture, BoostBarRisesAndCutBarFallsFromTheZeroLine) {
    if (!have_program("rsvg-convert")) {
        GTEST_SKIP() << "rsvg-convert is not installed";
    }
    scratch_dir dir;
    // Band 0 (0-4000 Hz) holds the 1 kHz tone, doubled: +6 dB. Band 1 holds the 6 kHz tone,
    // halved: -6 dB.
    write_pcm(dir.path / "ref.raw", two_tones(16000, 4000, 4000));
    write_pcm(dir.path / "proc.raw", two_tones(16000, 8000, 2000));
    const tool_result r = run_tool(dir.path, with(run_args("16000"), {"-g", "g.svg"}));
    ASSERT_EQ(r.status, 0);
    const std::string results = read_file(dir.path / "r.txt");
    ASSERT_NE(results.find("=  +6.02"), std::string::npos) << results;
    ASSERT_NE(results.find("=  -6.02"), std::string::npos) << results;

    const rgba_image image = render_svg(dir.path / "g.svg");
    const picture_layout layout = layout_picture(std::vector<float>{4000, 8000}.data(), 2, false);
    const pixel_rows boost = bar_rows(image, layout, 0);
    const pixel_rows cut = bar_rows(image, layout, 1);
    ASSERT_GE(boost.top, 0);
    ASSERT_GE(cut.top, 0);
    EXPECT_GT(boost.bottom - boost.top, 20);
    EXPECT_NEAR(boost.bottom - boost.top, cut.bottom - cut.top, 3) << "equal and opposite gains";
    EXPECT_LE(boost.bottom, cut.top) << "the boost lies above the cut";
    EXPECT_LE(cut.top - boost.bottom, 3) << "both start at the same line";
    // Between the two bars, the zero line crosses at the row where they meet.
    bool dark = false;
    for (int y = boost.bottom - 2; y <= cut.top + 2; ++y) {
        const unsigned char* p = image.at(PICTURE_WIDTH / 2, y);
        dark = dark || (p[0] < 80 && p[1] < 80 && p[2] < 80);
    }
    EXPECT_TRUE(dark) << "zero line between the bars";
}

// The whole tool on an hour of input keeps the peak memory it has on ten seconds: nothing
// grows with the number of frames. (Silent sparse files: the memory does not depend on what
// the frames hold, and they cost no disk.) The short run lasts a second more than ten, so
// that its analysis threads, which only inputs past 10 s start, are in both.
// Under AddressSanitizer, the fake stacks of detect_stack_use_after_return grow with the
// threads' work, not with the tool's own memory, which is what the test below measures: its
// runs go without them, and the options are as they were after it.
struct without_fake_stacks {
    bool given = std::getenv("ASAN_OPTIONS") != nullptr;
    std::string options = given ? std::getenv("ASAN_OPTIONS") : "";
    without_fake_stacks() {
        setenv("ASAN_OPTIONS", (options + ":detect_stack_use_after_return=0").c_str(), 1);
    }
    ~without_fake_stacks() {
        if (given) {
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        } else {
            unsetenv("ASAN_OPTIONS");
        }
    }
};

TEST(FrameOutputs, HourOfInputRunsInTheMemoryOfTenSeconds) {
    const without_fake_stacks sanitizer_options;
    long peak_kb[2] = {0, 0};
    const long seconds[2] = {11, 3600};
    for (int i = 0; i < 2; ++i) {
        scratch_dir dir;
        for (const char* name : {"ref.raw", "proc.raw"}) {
            write_file(dir.path / name, "");
            fs::resize_file(dir.path / name, static_cast<std::uintmax_t>(seconds[i]) * 8000 * 2);
        }
        const tool_result r =
            run_tool(dir.path, with(run_args("8000"), {"-p", "/dev/null", "-g", "g.svg"}));
        ASSERT_EQ(r.status, 0);
        ASSERT_NE(read_file(dir.path / "g.svg").find("</svg>"), std::string::npos);
        peak_kb[i] = r.peak_kb;
    }
    EXPECT_GT(peak_kb[0], 0);
    EXPECT_LT(peak_kb[1] - peak_kb[0], 2048) << peak_kb[0] << " KB then " << peak_kb[1] << " KB";
}

// One frame pair of two bands, as the measurement tells it.
struct two_band_frame {
    float ref[2];
    float proc[2];
    double dbfs[2] = {-20.0, -20.0};
    lorvenk_frame frame;

    two_band_frame(bool active, float ref0, float proc0, float ref1, float proc1)
        : ref{ref0, ref1}, proc{proc0, proc1}, frame{0,   active ? 1 : 0, active ? 2 : 0,
                                                     ref, proc,           dbfs,
                                                     dbfs} {}
    two_band_frame(const two_band_frame&) = delete;
};

TEST(GainSeries, BucketsMergeInPairsWhenTheBufferIsFull) {
    auto series = std::make_unique<gain_series>();
    start_gain_series(*series, 2);
    const two_band_frame flat(true, 1, 1, 1, 1);
    const two_band_frame inactive(false, 1, 1, 1, 1);
    for (int f = 0; f < GAIN_SERIES_BUCKETS; ++f) {
        add_frame_gains(*series, flat.frame);
    }
    EXPECT_EQ(series->used, GAIN_SERIES_BUCKETS);
    EXPECT_EQ(series->width, 1);
    add_frame_gains(*series, inactive.frame);
    EXPECT_EQ(series->used, GAIN_SERIES_BUCKETS / 2 + 1);
    EXPECT_EQ(series->width, 2);
    EXPECT_EQ(series->buckets[0].frames, 2);
    EXPECT_EQ(series->buckets[series->used - 1].frames, 1);
    EXPECT_EQ(series->buckets[series->used - 1].active_frames, 0);
}

// An hour of frames: the buffer stays within its capacity, every frame is counted once, a
// single frame's dip and a single frame's peak survive, and each line keeps at most two
// points per bucket.
TEST(GainSeries, HourOfFramesStaysBoundedAndKeepsOneFrameExtremes) {
    const std::int32_t hour = 60 * 60 * 50;
    const std::int32_t dip_frame = 123457;
    const std::int32_t peak_frame = 99999;
    auto series = std::make_unique<gain_series>();
    start_gain_series(*series, 2);
    std::int32_t active = 0;
    for (std::int32_t f = 0; f < hour; ++f) {
        const bool is_active = f % 7 != 3;
        const float proc1 = f == dip_frame ? 0.001f : 1.0f;
        const float proc0 = f == peak_frame ? 100.0f : 1.0f;
        const two_band_frame frame(is_active, 1.0f, proc0, 1.0f, proc1);
        add_frame_gains(*series, frame.frame);
        active += is_active;
        ASSERT_LE(series->used, GAIN_SERIES_BUCKETS);
    }
    EXPECT_GT(series->used, GAIN_SERIES_BUCKETS / 2);
    std::int32_t frames = 0;
    std::int32_t counted_active = 0;
    float lowest = 0.0f;
    float highest = 0.0f;
    std::int32_t lowest_at = -1;
    std::int32_t highest_at = -1;
    for (int i = 0; i < series->used; ++i) {
        const gain_bucket& b = series->buckets[i];
        if (i + 1 < series->used) {
            EXPECT_EQ(b.frames, series->width);
        }
        frames += b.frames;
        counted_active += b.active_frames;
        if (b.min_db[1] < lowest) {
            lowest = b.min_db[1];
            lowest_at = b.min_frame[1];
        }
        if (b.max_db[0] > highest) {
            highest = b.max_db[0];
            highest_at = b.max_frame[0];
        }
        EXPECT_EQ(b.min_db[0], 0.0f);
    }
    EXPECT_EQ(frames, hour);
    EXPECT_EQ(counted_active, active);
    EXPECT_FLOAT_EQ(lowest, -30.0f);
    EXPECT_EQ(lowest_at, dip_frame);
    EXPECT_FLOAT_EQ(highest, 20.0f);
    EXPECT_EQ(highest_at, peak_frame);

    const run_record run{"ref.raw", "proc.raw", nullptr, 16000.0f, 0, false, 0};
    const std::string svg = format_gain_picture(
        run, *series, bands_of_totals({{1.0f, 1.0f}, {1.0f, 1.0f}}, {4000, 8000}));
    // Found by hand: a regular expression over a path of thousands of points recurses once per
    // character and overflows the stack of a sanitizer build.
    int lines = 0;
    for (std::size_t at = svg.find("<path "); at != std::string::npos;
         at = svg.find("<path ", at + 1)) {
        const std::size_t tag_end = svg.find('>', at);
        const std::size_t d_at = svg.find(" d=\"", at);
        if (d_at == std::string::npos || d_at > tag_end) {
            continue;
        }
        const std::size_t start = d_at + 4;
        const std::string d = svg.substr(start, svg.find('"', start) - start);
        const auto points =
            std::count(d.begin(), d.end(), 'M') + std::count(d.begin(), d.end(), 'L');
        EXPECT_LE(points, 2 * GAIN_SERIES_BUCKETS);
        EXPECT_GT(points, GAIN_SERIES_BUCKETS / 2);
        ++lines;
    }
    EXPECT_EQ(lines, 2);
}

} // namespace
