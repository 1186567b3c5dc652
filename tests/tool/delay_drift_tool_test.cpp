// -d auto on a minute of speech whose delay drifts, through the built tool: the console tells
// the start delay and the drift, the entry and the JSON record carry the drift, and the
// figures, read along the drift, equal those of the same speech with the delay held, within
// 0.05 dB. A delay that holds changes nothing: no drift anywhere, and the entry of -d auto is
// the entry of the delay given. A delay that jumps is refused with its reason.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "drifted_speech.h"
#include "speech_like.h"
#include "tool_run.h"

namespace {

std::vector<double> band_gains(const std::string& entry) {
    std::vector<double> gains;
    std::size_t at = 0;
    while ((at = entry.find("Ener Ratio", at)) != std::string::npos) {
        const std::size_t eq = entry.find(" = ", at);
        gains.push_back(std::stod(entry.substr(eq + 3)));
        at = eq;
    }
    return gains;
}

// The drifting pair's entry figures equal the held pair's, band by band, within 0.05 dB.
void expect_the_held_figures(const results_run& held, const results_run& drifting) {
    const std::vector<double> truth = band_gains(held.results);
    const std::vector<double> followed = band_gains(drifting.results);
    ASSERT_EQ(followed.size(), truth.size());
    ASSERT_FALSE(truth.empty());
    for (std::size_t b = 0; b < truth.size(); ++b) {
        EXPECT_NEAR(followed[b], truth[b], 0.05) << "band " << b;
    }
}

// The text of the line that starts with `prefix`, without it and its newline; "" for none.
std::string line_after(const std::string& text, const std::string& prefix) {
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos || (at > 0 && text[at - 1] != '\n')) {
        return "";
    }
    const std::size_t end = text.find('\n', at);
    return text.substr(at + prefix.size(), end - at - prefix.size());
}

std::vector<std::string> auto_run(int fs, const char* proc) {
    return {"-i", "ref.raw",          "-o", proc,   "-t", "r.txt",
            "-r", std::to_string(fs), "-d", "auto", "-j", "r.json"};
}

} // namespace

TEST(DelayDriftTool, DriftIsToldAndFollowedSoTheFiguresEqualTheHeldDelays) {
    struct drift_case {
        int fs;
        double ppm;
    };
    // A clock that runs fast also scales every frequency: at 1000 ppm the energy just above a
    // band edge crosses it, which would move the band above 8 kHz of this voice at 48 kHz by
    // 0.06 dB, however the frames were aligned to the sample.
    for (const drift_case c :
         {drift_case{16000, 1000.0}, drift_case{8000, -50.0}, drift_case{48000, -100.0},
          drift_case{48000, 1000.0}, drift_case{48000, -1000.0}}) {
        SCOPED_TRACE(std::to_string(c.fs) + " Hz, " + std::to_string(c.ppm) + " ppm");
        const std::vector<short> ref = spoken_minute("en", c.fs);
        if (ref.empty()) {
            GTEST_SKIP() << "espeak-ng or sox is missing";
        }
        scratch_dir dir;
        write_pcm(dir.path / "ref.raw", ref);
        write_pcm(dir.path / "held.raw", delayed(ref, 500));
        write_pcm(dir.path / "drifting.raw", drifted(ref, 500.0, c.ppm));

        const results_run held = run_for_results(dir.path, auto_run(c.fs, "held.raw"));
        ASSERT_EQ(held.status, 0) << held.console;
        const results_run drifting = run_for_results(dir.path, auto_run(c.fs, "drifting.raw"));
        ASSERT_EQ(drifting.status, 0) << drifting.console;

        char compensated[64];
        std::snprintf(compensated, sizeof compensated, "+500 samples (%+.3f ms)",
                      500.0 * 1000.0 / c.fs);
        EXPECT_EQ(line_after(drifting.console, "Delay: ")
                      .rfind(std::string(compensated) + ", confidence ", 0),
                  0u)
            << drifting.console.substr(0, 2000);
        double ppm = 0.0;
        int moved = 0;
        const std::string drift = line_after(drifting.console, "Drift: ");
        ASSERT_EQ(std::sscanf(drift.c_str(), "%lf ppm (%d samples over the run)", &ppm, &moved), 2)
            << drift;
        EXPECT_LE(std::fabs(ppm - c.ppm), std::max(1.0, 0.02 * std::fabs(c.ppm)));
        EXPECT_LE(std::fabs(moved - c.ppm * 60.0 * c.fs * 1e-6),
                  std::max(1.0, 0.02 * std::fabs(c.ppm * 60.0 * c.fs * 1e-6)));
        // The entry tells the same, beside the delay compensated.
        EXPECT_NE(drifting.results.find(std::string("\nDelay compensated: ") + compensated +
                                        "\nDrift followed: " + drift + "\n"),
                  std::string::npos)
            << drifting.results.substr(0, 600);
        char record[64];
        std::snprintf(record, sizeof record, ",\"drift_ppm\":%.2f,", ppm);
        const std::string json = read_file(dir.path / "r.json");
        EXPECT_NE(json.find(record), std::string::npos) << json.substr(0, 400);

        expect_the_held_figures(held, drifting);
    }
}

// A processing on the other clock (a one-pole low-pass at half the level): the figures of the
// drifting pair equal those of the held pair through the same processing, band by band.
TEST(DelayDriftTool, ThroughAProcessingTheFiguresEqualThoseOfTheHeldPair) {
    auto processed = [](const std::vector<short>& x) {
        std::vector<short> y(x.size());
        double y1 = 0.0;
        for (std::size_t n = 0; n < x.size(); ++n) {
            y1 = 0.6 * y1 + 0.2 * x[n];
            y[n] = static_cast<short>(std::lround(y1));
        }
        return y;
    };
    struct drift_case {
        int fs;
        double ppm;
    };
    for (const drift_case c : {drift_case{8000, 300.0}, drift_case{48000, -1000.0}}) {
        SCOPED_TRACE(std::to_string(c.fs) + " Hz, " + std::to_string(c.ppm) + " ppm");
        const std::vector<short> ref = spoken_minute("fr", c.fs);
        if (ref.empty()) {
            GTEST_SKIP() << "espeak-ng or sox is missing";
        }
        scratch_dir dir;
        write_pcm(dir.path / "ref.raw", ref);
        write_pcm(dir.path / "held.raw", processed(delayed(ref, 500)));
        write_pcm(dir.path / "drifting.raw", processed(drifted(ref, 500.0, c.ppm)));
        const results_run held = run_for_results(dir.path, auto_run(c.fs, "held.raw"));
        ASSERT_EQ(held.status, 0) << held.console;
        EXPECT_EQ(line_after(held.console, "Drift: "), "");
        const results_run drifting = run_for_results(dir.path, auto_run(c.fs, "drifting.raw"));
        ASSERT_EQ(drifting.status, 0) << drifting.console;
        double ppm = 0.0;
        int moved = 0;
        const std::string drift = line_after(drifting.console, "Drift: ");
        ASSERT_EQ(std::sscanf(drift.c_str(), "%lf ppm (%d samples over the run)", &ppm, &moved), 2)
            << drift;
        EXPECT_LE(std::fabs(ppm - c.ppm), std::max(1.0, 0.02 * std::fabs(c.ppm)));
        expect_the_held_figures(held, drifting);
    }
}

// The samples the drift moves the delay by count over the whole run where the files' lengths
// are known before the first frame: two minutes here, past the one the estimate looks at. Through
// a pipe the length is not known then, and they count over that minute.
TEST(DelayDriftTool, DriftSamplesCountOverTheWholeRunOfFilesAndTheExaminedPartOfAPipe) {
    const int fs = 8000;
    const double ppm = 100.0;
    std::vector<short> ref = spoken_minute("en", fs);
    const std::vector<short> second = spoken_minute("de", fs);
    if (ref.empty() || second.empty()) {
        GTEST_SKIP() << "espeak-ng or sox is missing";
    }
    ref.insert(ref.end(), second.begin(), second.end());
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", ref);
    write_pcm(dir.path / "drifting.raw", drifted(ref, 500.0, ppm));
    auto moved_in = [](const std::string& console) {
        double found = 0.0;
        int moved = 0;
        const std::string drift = line_after(console, "Drift: ");
        EXPECT_EQ(std::sscanf(drift.c_str(), "%lf ppm (%d samples over the run)", &found, &moved),
                  2)
            << drift;
        return moved;
    };
    const results_run from_file = run_for_results(dir.path, auto_run(fs, "drifting.raw"));
    ASSERT_EQ(from_file.status, 0) << from_file.console;
    const double over_run = ppm * 1e-6 * static_cast<double>(ref.size());
    EXPECT_LE(std::fabs(moved_in(from_file.console) - over_run), std::max(1.0, 0.02 * over_run));
    EXPECT_NE(from_file.results.find("samples over the run)\n"), std::string::npos);

    const std::string cmd = "cd '" + dir.path.string() +
                            "' && cat drifting.raw | bash -c 'exec -a lorvenk \"" +
                            std::string(LORVENK_BINARY) +
                            "\" -i ref.raw -o /dev/stdin -t p.txt -r 8000 -d auto' > piped.txt";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const double over_minute = ppm * 1e-6 * 60.0 * fs;
    EXPECT_LE(std::fabs(moved_in(read_file(dir.path / "piped.txt")) - over_minute),
              std::max(1.0, 0.02 * over_minute));
}

TEST(DelayDriftTool, HeldDelayTellsNoDriftAndGivesTheEntryOfTheDelayGiven) {
    const int fs = 16000;
    const std::vector<short> ref = spoken_minute("de", fs);
    if (ref.empty()) {
        GTEST_SKIP() << "espeak-ng or sox is missing";
    }
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", ref);
    write_pcm(dir.path / "held.raw", delayed(ref, 777));
    const results_run found = run_for_results(dir.path, auto_run(fs, "held.raw"));
    ASSERT_EQ(found.status, 0) << found.console;
    EXPECT_EQ(
        line_after(found.console, "Delay: ").rfind("+777 samples (+48.562 ms), confidence ", 0),
        0u);
    EXPECT_EQ(found.console.find("Drift"), std::string::npos);
    EXPECT_EQ(found.results.find("Drift"), std::string::npos);
    EXPECT_NE(read_file(dir.path / "r.json").find(",\"drift_ppm\":0.00,"), std::string::npos);
    const results_run given = run_for_results(
        dir.path, {"-i", "ref.raw", "-o", "held.raw", "-t", "r.txt", "-r", "16000", "-d", "777"});
    ASSERT_EQ(given.status, 0);
    EXPECT_EQ(after_first_line(found.results), after_first_line(given.results));
    // Without -d auto the record has no drift at all.
    EXPECT_EQ(
        read_file(dir.path / "r.json").find("drift_ppm", read_file(dir.path / "r.json").find('\n')),
        std::string::npos);
}

TEST(DelayDriftTool, JumpIsRefusedWithItsReasonAndNothingAppended) {
    const int fs = 8000;
    const std::vector<short> ref = spoken_minute("en", fs);
    if (ref.empty()) {
        GTEST_SKIP() << "espeak-ng or sox is missing";
    }
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", ref);
    write_pcm(dir.path / "jump.raw", jumping(ref, ref.size() / 2, 80, 240));
    write_file(dir.path / "r.txt", "earlier\n");
    const tool_result r = run_tool(dir.path, auto_run(fs, "jump.raw"));
    EXPECT_EQ(r.status, 1);
    const std::string tail = "Delay not found between ref.raw and jump.raw: the delay jumps from "
                             "one value to another part way through the signals; give it with -d "
                             "SAMPLES !!\n";
    ASSERT_GE(r.console.size(), tail.size());
    EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
    EXPECT_EQ(read_file(dir.path / "r.txt"), "earlier\n");
}
