// The C interface on the golden signals: pieces of any size give the figures of one feed,
// and those are the built tool's, its band lines and its CSV ratios to the bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "api_frames.h"
#include "lorvenk/lorvenk.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// What a measurement ends with: its bands, frames and every frame pair it told of.
struct outcome {
    lorvenk_error last_error = LORVENK_OK;
    std::vector<lorvenk_band> bands;
    std::int32_t frames_read = 0;
    std::int32_t frames_analysed = 0;
    std::vector<frame_seen> frames;
};

struct signal_pair {
    float fs;
    std::vector<std::int16_t> ref;
    std::vector<std::int16_t> proc;
    bool with_flags;
    std::vector<std::int16_t> flags;
};

// Feeds the flags first, then both signals in pieces of `piece` samples (0: one feed), as
// 16-bit samples or, with `as_float`, as the floats of the same values.
outcome measure(const signal_pair& s, std::size_t piece, bool as_float = false) {
    outcome out;
    lorvenk_measurement* m = nullptr;
    EXPECT_EQ(lorvenk_create(s.fs, nullptr, 0, s.with_flags, &m, nullptr), LORVENK_OK);
    EXPECT_EQ(lorvenk_set_frame_callback(m, record_frame, &out.frames), LORVENK_OK);
    if (s.with_flags) {
        EXPECT_EQ(lorvenk_feed_flags(m, s.flags.data(), s.flags.size()), LORVENK_OK);
    }
    const std::size_t count = std::min(s.ref.size(), s.proc.size());
    const std::size_t step = piece == 0 ? count : piece;
    const std::vector<float> ref_float(s.ref.begin(), s.ref.end());
    const std::vector<float> proc_float(s.proc.begin(), s.proc.end());
    for (std::size_t at = 0; at < count && out.last_error == LORVENK_OK; at += step) {
        const std::size_t n = std::min(step, count - at);
        out.last_error =
            as_float ? lorvenk_feed_float(m, ref_float.data() + at, proc_float.data() + at, n)
                     : lorvenk_feed(m, s.ref.data() + at, s.proc.data() + at, n);
    }
    for (int b = 0; b < lorvenk_bands_listed(m); ++b) {
        lorvenk_band band{};
        EXPECT_EQ(lorvenk_get_band(m, b, &band), LORVENK_OK);
        out.bands.push_back(band);
    }
    EXPECT_EQ(lorvenk_get_frames(m, &out.frames_read, &out.frames_analysed), LORVENK_OK);
    lorvenk_destroy(m);
    return out;
}

std::string band_line(const lorvenk_band& b) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "Ener Ratio (Out/In) for critical band %2i (%5.0f Hz - %5.0f Hz) = %+10.6f dB  "
                  "(%+7.2f%%)\n",
                  b.band, static_cast<double>(b.low_hz), static_cast<double>(b.high_hz), b.gain_db,
                  b.change_percent);
    return line;
}

std::string band_lines_of(const std::string& entry) {
    std::istringstream in(entry);
    std::string lines;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Ener Ratio", 0) == 0) {
            lines += line + "\n";
        }
    }
    return lines;
}

struct golden_case {
    golden_run run;
    signal_pair signals;
};

std::vector<golden_case> golden_cases() {
    std::vector<golden_case> cases;
    for (const golden_run& run : golden_runs()) {
        const bool with_flags = !run.flags.empty();
        cases.push_back(
            {run,
             {std::stof(run.rate), read_pcm(golden_dir() / run.reference),
              read_pcm(golden_dir() / run.processed), with_flags,
              with_flags ? read_pcm(golden_dir() / run.flags) : std::vector<std::int16_t>()}});
    }
    return cases;
}

void expect_same_outcome(const outcome& got, const outcome& want) {
    EXPECT_EQ(got.last_error, want.last_error);
    EXPECT_EQ(got.frames_read, want.frames_read);
    EXPECT_EQ(got.frames_analysed, want.frames_analysed);
    ASSERT_EQ(got.bands.size(), want.bands.size());
    for (std::size_t b = 0; b < want.bands.size(); ++b) {
        EXPECT_TRUE(same_bits(got.bands[b].ref_total, want.bands[b].ref_total)) << b;
        EXPECT_TRUE(same_bits(got.bands[b].proc_total, want.bands[b].proc_total)) << b;
        EXPECT_TRUE(same_bits(got.bands[b].ratio, want.bands[b].ratio)) << b;
    }
    ASSERT_EQ(got.frames.size(), want.frames.size());
    for (std::size_t i = 0; i < want.frames.size(); ++i) {
        EXPECT_EQ(got.frames[i].index, want.frames[i].index);
        EXPECT_EQ(got.frames[i].active, want.frames[i].active);
        ASSERT_EQ(got.frames[i].ref.size(), want.frames[i].ref.size()) << "frame " << i;
        for (std::size_t b = 0; b < want.frames[i].ref.size(); ++b) {
            EXPECT_TRUE(same_bits(got.frames[i].ref[b], want.frames[i].ref[b])) << i << " " << b;
            EXPECT_TRUE(same_bits(got.frames[i].proc[b], want.frames[i].proc[b])) << i << " " << b;
        }
    }
}

// The ratio column of the tool's CSV rows: "%.9g" reads back as the same float.
std::vector<float> csv_ratios(const std::string& csv) {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line); // the header
    std::vector<float> ratios;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream row(line);
        for (std::string field; std::getline(row, field, ',');) {
            f.push_back(field);
        }
        ratios.push_back(std::strtof(f.at(9).c_str(), nullptr));
    }
    return ratios;
}

TEST(Api, PiecesOfAnySizeGiveTheToolsFiguresOnTheGoldenSignals) {
    const std::vector<golden_case> cases = golden_cases();
    ASSERT_GE(cases.size(), 10u);
    for (const golden_case& c : cases) {
        SCOPED_TRACE(c.run.id);
        const outcome whole = measure(c.signals, 0);
        lorvenk_measurement* m = nullptr;
        ASSERT_EQ(lorvenk_create(c.signals.fs, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
        const auto frame = static_cast<std::size_t>(lorvenk_frame_length(m));
        lorvenk_destroy(m);
        for (std::size_t piece : {std::size_t{1}, std::size_t{7}, frame, frame + 1}) {
            SCOPED_TRACE(piece);
            expect_same_outcome(measure(c.signals, piece), whole);
            expect_same_outcome(measure(c.signals, piece, true), whole);
        }

        // The tool on the same files: the same band lines, and the same ratios to the bit.
        scratch_dir dir;
        fs::create_directory_symlink(golden_dir() / "signals", dir.path / "signals");
        std::vector<std::string> args = {"-i", c.run.reference, "-o", c.run.processed,
                                         "-t", "results.txt",   "-r", c.run.rate,
                                         "-c", "rows.csv"};
        if (!c.run.flags.empty()) {
            args.insert(args.end(), {"-v", c.run.flags});
        }
        const tool_result r = run_tool(dir.path, args);
        const std::string expected = read_file(golden_dir() / "expected" / (c.run.id + ".results"));
        if (expected.empty()) { // the tool stopped: the flags ran out
            EXPECT_EQ(whole.last_error, LORVENK_ERROR_MISSING_FLAG);
            EXPECT_EQ(r.status, 1);
            continue;
        }
        EXPECT_EQ(whole.last_error, LORVENK_OK);
        std::string lines;
        for (const lorvenk_band& b : whole.bands) {
            lines += band_line(b);
        }
        EXPECT_EQ(lines, band_lines_of(expected));
        const std::vector<float> ratios = csv_ratios(read_file(dir.path / "rows.csv"));
        ASSERT_EQ(ratios.size(), whole.bands.size());
        for (std::size_t b = 0; b < ratios.size(); ++b) {
            EXPECT_TRUE(same_bits(ratios[b], whole.bands[b].ratio)) << b;
        }
    }
}

} // namespace
