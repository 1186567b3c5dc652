// -b bark, octave and telephone through the built tool: the edges each gives at every rate,
// its echo and record, and the warning for bands the entry's analysis gives few bins.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <vector>

#include "tool_run.h"

namespace {

const std::vector<float> BARK = {100,  200,  300,  400,  510,  630,  770,   920,
                                 1080, 1270, 1480, 1720, 2000, 2320, 2700,  3150,
                                 3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};

std::vector<float> octave() {
    std::vector<float> edges;
    for (int x = -3; x <= 4; ++x) {
        edges.push_back(static_cast<float>(1000.0 * std::pow(10.0, 0.3 * x + 0.15)));
    }
    return edges;
}

// Edges below half the rate, then half the rate where the preset reaches it or beyond.
std::vector<float> at_rate(const std::vector<float>& preset, double fs) {
    std::vector<float> out;
    for (const float edge : preset) {
        if (static_cast<double>(edge) >= fs / 2) {
            out.push_back(static_cast<float>(fs / 2));
            break;
        }
        out.push_back(edge);
    }
    return out;
}

std::vector<double> numbers_after(const std::string& text, const std::string& key) {
    std::vector<double> out;
    const std::regex number("\"" + key + "\":([-0-9.e+]+)");
    for (std::sregex_iterator it(text.begin(), text.end(), number), end; it != end; ++it) {
        out.push_back(std::stod((*it)[1]));
    }
    return out;
}

const int RATES[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000, 88200, 96000};

// Every preset is accepted at every rate, with the edges it gives there: the record names the
// preset and holds them as its bands' upper edges.
TEST(BandPresets, EachPresetGivesItsEdgesAtEveryRate) {
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        std::vector<float> edges;
    } presets[] = {{"bark", BARK}, {"octave", octave()}, {"telephone", {300, 3400, inf}}};
    scratch_dir dir;
    for (const int rate : RATES) {
        write_pcm(dir.path / "a.raw", noise(static_cast<std::size_t>(rate) / 25, 8000, 2));
        for (const auto& preset : presets) {
            SCOPED_TRACE(std::string(preset.name) + " at " + std::to_string(rate));
            std::filesystem::remove(dir.path / "r.jsonl");
            const split_run r =
                run_split(dir.path, {"-q", "-i", "a.raw", "-o", "a.raw", "-t", "r.txt", "-r",
                                     std::to_string(rate), "-b", preset.name, "-j", "r.jsonl"});
            ASSERT_EQ(r.status, 0) << r.err;
            const std::string record = read_file(dir.path / "r.jsonl");
            EXPECT_NE(record.find(std::string("\"band_preset\":\"") + preset.name + "\""),
                      std::string::npos);
            const std::vector<float> want = at_rate(preset.edges, rate);
            const std::vector<double> got = numbers_after(record, "high_hz");
            ASSERT_EQ(got.size(), want.size());
            for (std::size_t b = 0; b < want.size(); ++b) {
                EXPECT_EQ(static_cast<float>(got[b]), want[b]) << "band " << b;
            }
        }
    }
}

const std::string FILES_8K = "\nReference file:  a.raw\nEvaluated file:  b.raw\n"
                             "Results text file: r.txt\n Sampling frequency =  8000 Hz\n\n";

std::vector<std::string> run_8k(std::vector<std::string> more) {
    std::vector<std::string> args = {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

std::string bark_8k_warnings() {
    std::string out;
    const char* bands[] = {"    0 Hz -   100 Hz", "  100 Hz -   200 Hz", "  200 Hz -   300 Hz",
                           "  300 Hz -   400 Hz"};
    for (int b = 0; b < 4; ++b) {
        out += "Warning: band  " + std::to_string(b) + " (" + bands[b] +
               ") holds only 3 bins of 31.25 Hz in the entry's analysis; -w gives it " +
               (b == 0 ? "52" : "51") + " bins of 1.95 Hz\n";
    }
    return out;
}

// The echo names the preset and its edges where -b stands, whether -r comes before or after
// it; a band the entry's analysis gives fewer than 4 bins is told on standard error, unless
// the run is quiet; nothing else on the console or in the entry changes.
TEST(BandPresets, TheEchoNamesThePresetAndFewBinsAreWarnedOf) {
    scratch_dir dir;
    write_pcm(dir.path / "a.raw", noise(2 * 160 + 7, 3000, 3));
    write_pcm(dir.path / "b.raw", noise(2 * 160 + 7, 3000, 4));
    const std::string frames = frame_counter(2) + "\n Done.\n\n";
    const std::string bark_echo =
        "Frequency bands: 100,200,300,400,510,630,770,920,1080,1270,1480,1720,2000,2320,2700,3150,"
        "3700,4000 Hz (bark)\n";
    struct warning_case {
        const char* name;
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    const warning_case cases[] = {
        {"bark", run_8k({"-b", "bark"}), FILES_8K + bark_echo + frames, bark_8k_warnings()},
        {"rate after the preset",
         {"-b", "bark", "-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         bark_echo + FILES_8K + frames,
         bark_8k_warnings()},
        {"quiet", run_8k({"-q", "-b", "bark"}), "", ""},
        {"telephone", run_8k({"-b", "telephone"}),
         FILES_8K + "Frequency bands: 300,3400,4000 Hz (telephone)\n" + frames, ""},
        {"a list with a narrow band", run_8k({"-b", "100,4000"}),
         FILES_8K + "Frequency bands: 100,4000 Hz\n" + frames,
         "Warning: band  0 (    0 Hz -   100 Hz) holds only 3 bins of 31.25 Hz in the entry's "
         "analysis; -w gives it 52 bins of 1.95 Hz\n"},
        {"no -b", run_8k({}), FILES_8K + frames, ""},
    };
    for (const warning_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(dir.path / "r.txt");
        const split_run r = run_split(dir.path, c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out.empty() ? "" : BANNER + c.out);
        EXPECT_EQ(r.err, c.err);
        const std::string entry = read_file(dir.path / "r.txt");
        EXPECT_EQ(after_first_line(entry).find("Warning"), std::string::npos);
    }

    // Names are whole words in lower case; anything else is a list, and a bad one.
    const split_run wrong = run_split(dir.path, run_8k({"-b", "Bark"}));
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.out, BANNER + FILES_8K + "Incorrect frequency bands specified.\n\n" + USAGE);
}

} // namespace
