// -w through the built tool: its block in the entry and on the console, its record fields, all
// against a direct DFT of the aligned signals (with and without flags and a delay, signals
// whose tail after the last whole frame holds a wide frame, raw and audio files); the cases
// where a figure does not exist or is -inf; and the entry's own lines unchanged by it.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "csv_cells.h"
#include "oracles/wide_range_direct.h"
#include "sound_file_writer.h"
#include "speech_like.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// Four one-pole low-passes in a row: a cut that deepens with frequency, far below the entry's
// floor in the top band.
std::vector<short> low_passed(const std::vector<short>& x, double pole) {
    std::vector<double> y(x.begin(), x.end());
    for (int stage = 0; stage < 4; ++stage) {
        double state = 0.0;
        for (double& v : y) {
            state = (1.0 - pole) * v + pole * state;
            v = state;
        }
    }
    std::vector<short> out(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        out[n] = static_cast<short>(std::lround(y[n]));
    }
    return out;
}

std::vector<double> as_doubles(const std::vector<short>& s, std::size_t from, std::size_t count) {
    return {s.begin() + static_cast<long>(from), s.begin() + static_cast<long>(from + count)};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

// The block as the entry holds it, from the figures the direct DFT gives, each figure
// printed from the tool's own line so that 0.001 dB of difference is allowed; checks the
// figures on the way.
std::string expected_block(const std::string& entry, const direct_figures& d,
                           const std::vector<double>& precise) {
    const std::size_t start = entry.find("Wide-range figures");
    EXPECT_NE(start, std::string::npos) << entry;
    const std::vector<std::string> lines = lines_of(entry.substr(start));
    char head[160];
    std::snprintf(head, sizeof head,
                  "Wide-range figures (7-term Blackman-Harris window, %d-point frames, bins of "
                  "%.3f Hz, a frame every %d samples):\n",
                  d.len, d.fs / d.len, d.len / 8);
    std::string block = head;
    for (std::size_t b = 0; b < d.bands.size(); ++b) {
        const std::string& line = lines.at(b + 1);
        const std::size_t eq = line.find(" = ");
        const double got = std::stod(line.substr(eq + 3, 10));
        const double want = direct_gain_db(d.bands[b]);
        EXPECT_NEAR(got, want, 0.001) << line;
        std::string expected = line.substr(0, eq + 3);
        char figure[32];
        std::snprintf(figure, sizeof figure, "%+10.6f dB", got);
        expected += figure;
        if (std::fabs(precise[b] - got) > 1.0) {
            expected += "  (entry figure limited by its analysis)";
        }
        // Whether leakage limits the figure is the truth tests' to judge.
        const std::string mark = "  (wide figure limited by leakage across a band edge)";
        if (line.size() >= mark.size() && line.substr(line.size() - mark.size()) == mark) {
            expected += mark;
        }
        block += expected + "\n";
    }
    return block;
}

struct tool_case {
    const char* name;
    int fs;
    bool speech;
    std::size_t ref_len;
    std::size_t proc_len;
    long delay; // the processed file runs this late (negative: the reference)
    bool flags;
    bool audio; // both as 16-bit WAV files
    std::vector<std::string> extra;
};

// Each case runs with -w and with -c and -j; every figure of the block and the records is the
// direct DFT's of the pair as the tool aligns it, the frames used are the definition's, and
// the console shows the entry's block before " Done.".
TEST(WideRangeTool, BlockAndRecordsEqualADirectDftOfTheAlignedSignals) {
    // 16000 Hz: 2048-point frames every 1024 samples; 32768 samples hold 31 of them, the
    // 102 whole 20 ms frames only 30.
    const std::vector<tool_case> cases = {
        {"noise 16000, the tail holds a frame", 16000, false, 32768, 32768, 0, false, false, {}},
        {"speech 8000, processed ends first",
         8000,
         true,
         24000,
         22528,
         0,
         false,
         false,
         {"-b", "100,300,1000,3400,4000"}},
        {"noise 16000, reference ends first",
         16000,
         false,
         32768,
         40000,
         0,
         false,
         false,
         {"-b", "telephone"}},
        {"speech 16000, a delay", 16000, true, 33800, 33800, 123, false, false, {}},
        {"noise 48000, a negative delay", 48000, false, 51200, 51200, -77, false, false, {}},
        {"speech 16000, flags and a delay", 16000, true, 40000, 40000, 45, true, false, {}},
        {"noise 44100 in WAV files, the tail holds a frame",
         44100,
         false,
         20480,
         20480,
         0,
         false,
         true,
         {}},
    };
    for (const tool_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        const std::size_t longest = std::max(c.ref_len, c.proc_len);
        const std::vector<short> source =
            c.speech ? speech_like(c.fs, static_cast<double>(longest) / c.fs + 0.1, 9)
                     : noise(longest, 9000, 11);
        std::vector<short> ref(source.begin(), source.begin() + static_cast<long>(c.ref_len));
        std::vector<short> proc = low_passed(source, 0.8);
        proc.resize(c.proc_len);
        // The late signal's file starts with samples the delay skips.
        const std::vector<short> lead =
            noise(static_cast<std::size_t>(std::labs(c.delay)), 3000, 5);
        std::vector<short> ref_file = ref;
        std::vector<short> proc_file = proc;
        (c.delay > 0 ? proc_file : ref_file)
            .insert((c.delay > 0 ? proc_file : ref_file).begin(), lead.begin(), lead.end());
        const int frame_len = c.fs / 50;
        std::vector<short> flags;
        for (std::size_t f = 0; f < c.ref_len / static_cast<std::size_t>(frame_len); ++f) {
            flags.push_back(static_cast<short>(f % 13 == 5 || f % 13 == 6 ? 0 : 1));
        }
        const std::string ref_name = c.audio ? "ref.wav" : "ref.raw";
        const std::string proc_name = c.audio ? "proc.wav" : "proc.raw";
        if (c.audio) {
            write_with_sndfile(dir.path / ref_name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.fs, 1,
                               ref_file);
            write_with_sndfile(dir.path / proc_name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, c.fs, 1,
                               proc_file);
        } else {
            write_pcm(dir.path / ref_name, ref_file);
            write_pcm(dir.path / proc_name, proc_file);
        }
        write_pcm(dir.path / "f.vad", flags);
        std::vector<std::string> args =
            with({"-i", ref_name, "-o", proc_name, "-t", "r.txt", "-r", std::to_string(c.fs), "-w",
                  "--resolution", "12", "-c", "r.csv", "-j", "r.jsonl"},
                 c.extra);
        if (c.delay != 0) {
            args = with(args, {"-d", std::to_string(c.delay)});
        }
        if (c.flags) {
            args = with(args, {"-v", "f.vad"});
        }
        const tool_result r = run_tool(dir.path, args);
        ASSERT_EQ(r.status, 0) << r.console;

        // The records: one row and one object per band, their edges the direct DFT's bands.
        const std::string csv_text = read_file(dir.path / "r.csv");
        const std::vector<std::string> rows = lines_of(csv_text);
        ASSERT_EQ(rows[0] + "\n", CSV_COLUMNS);
        const csv_table csv = read_csv(csv_text);
        const nlohmann::json record = nlohmann::json::parse(read_file(dir.path / "r.jsonl"));
        const std::size_t bands = record["bands"].size();
        ASSERT_EQ(rows.size(), bands + 1);
        std::vector<double> edges;
        std::vector<double> precise;
        for (const auto& band : record["bands"]) {
            edges.push_back(band["high_hz"].get<double>());
            precise.push_back(band["gain_db_precise"].get<double>());
        }
        const std::size_t pair_len = std::min(c.ref_len, c.proc_len);
        const direct_figures d =
            direct_wide(as_doubles(ref, 0, pair_len), as_doubles(proc, 0, pair_len), c.fs, edges,
                        c.flags ? &flags : nullptr, 12.0);
        ASSERT_GT(d.frames, 0);
        if (!c.flags) {
            // The case is one where the samples after the last whole frame count.
            const std::size_t whole = pair_len / static_cast<std::size_t>(frame_len) * frame_len;
            const direct_figures cut = direct_wide(
                as_doubles(ref, 0, whole), as_doubles(proc, 0, whole), c.fs, edges, nullptr, 12.0);
            EXPECT_LT(cut.frames, d.frames);
        }

        // The entry: the block after the last band line, then the separator; the console: the
        // same block between the counter and " Done.".
        const std::string entry = read_file(dir.path / "r.txt");
        const std::string block = expected_block(entry, d, precise);
        const std::size_t at = entry.find(block);
        ASSERT_NE(at, std::string::npos) << entry << "\n----\n" << block;
        EXPECT_EQ(entry.substr(at), block + "\n" + std::string(126, '-') + "\n\n");
        EXPECT_NE(entry.substr(0, at).rfind("Ener Ratio (Out/In) for critical band"),
                  std::string::npos);
        EXPECT_EQ(entry.substr(0, at).find("Wide-range"), std::string::npos);
        EXPECT_EQ(r.console.substr(r.console.size() - block.size() - 8), block + " Done.\n\n");

        // The bin spacing and the leakage mark are in the JSON record only: the CSV columns
        // stay as they were, so that older CSV files still take rows.
        EXPECT_EQ(record["wide_resolution_hz"].get<double>(), c.fs / static_cast<double>(d.len));
        for (std::size_t b = 0; b < bands; ++b) {
            SCOPED_TRACE(b);
            ASSERT_EQ(csv.rows.at(b).size(), csv.columns.size()); // a cell under every column
            const auto& band = record["bands"][b];
            const std::string line = lines_of(entry.substr(entry.find("Wide-range ratio"))).at(b);
            EXPECT_EQ(band["wide_limited"].get<bool>(),
                      line.find("(wide figure limited by leakage") != std::string::npos);
            const direct_band& want = d.bands[b];
            EXPECT_EQ(csv.cell(b, "wide_frames"), std::to_string(d.frames));
            EXPECT_EQ(band["wide_frames"].get<int>(), d.frames);
            const double wide_figures[] = {direct_gain_db(want), direct_level(want.ref_energy, d),
                                           direct_level(want.proc_energy, d)};
            const char* names[] = {"gain_db_wide", "ref_level_dbfs_wide", "proc_level_dbfs_wide"};
            for (int f = 0; f < 3; ++f) {
                const std::string cell = csv.cell(b, names[f]);
                EXPECT_NEAR(std::stod(cell), wide_figures[f], 0.001) << names[f];
                char six[32];
                std::snprintf(six, sizeof six, "%.6f", band[names[f]].get<double>());
                EXPECT_EQ(cell, six) << names[f];
            }
            // The entry prints the record's figure.
            char line_figure[32];
            std::snprintf(line_figure, sizeof line_figure, "= %+10.6f dB",
                          band["gain_db_wide"].get<double>());
            EXPECT_NE(lines_of(block).at(b + 1).find(line_figure), std::string::npos);
        }
    }
}

// A figure that does not exist reads "n/a", an empty cell and null; a silent processed band
// "-inf" everywhere, its level too; a run too short for one wide frame has none, and no level.
TEST(WideRangeTool, MissingAndSilentFiguresInEveryOutput) {
    const std::string number = "a number";
    struct silent_case {
        const char* name;
        bool silent_reference;
        std::size_t samples;
        const char* line_end;           // the end of the entry's line
        std::vector<std::string> cells; // gain_db_wide, the two levels, wide_frames
        const char* json_figure;        // gain_db_wide's JSON text
    };
    const std::vector<silent_case> cases = {
        {"silent processed",
         false,
         8000,
         "=       -inf dB  (entry figure limited by its analysis)",
         {"-inf", number, "-inf", "8"},
         "\"-inf\""},
        {"silent reference", true, 8000, "=        n/a", {"", "-inf", number, "8"}, "null"},
        {"shorter than a wide frame", false, 1000, "=        n/a", {"", "", "", "0"}, "null"},
    };
    for (const silent_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        const std::vector<short> sound = noise(c.samples, 8000, 2);
        const std::vector<short> silence(c.samples, 0);
        write_pcm(dir.path / "ref.raw", c.silent_reference ? silence : sound);
        write_pcm(dir.path / "proc.raw", c.silent_reference ? sound : silence);
        const tool_result r =
            run_tool(dir.path, {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r", "8000",
                                "-w", "-c", "r.csv", "-j", "r.jsonl", "-b", "4000"});
        ASSERT_EQ(r.status, 0) << r.console;
        const std::string entry = read_file(dir.path / "r.txt");
        const std::string line = lines_of(entry.substr(entry.find("Wide-range ratio"))).at(0);
        EXPECT_EQ(line.substr(line.find(" = ") + 1), c.line_end) << entry;
        const csv_table csv = read_csv(read_file(dir.path / "r.csv"));
        ASSERT_EQ(csv.rows.size(), 1u);
        ASSERT_EQ(csv.rows[0].size(), csv.columns.size()); // a cell under every column
        const char* columns[] = {"gain_db_wide", "ref_level_dbfs_wide", "proc_level_dbfs_wide",
                                 "wide_frames"};
        for (std::size_t i = 0; i < c.cells.size(); ++i) {
            const std::string cell = csv.cell(0, columns[i]);
            if (c.cells[i] == number) {
                EXPECT_TRUE(std::isfinite(std::stod(cell))) << columns[i] << ": " << cell;
            } else {
                EXPECT_EQ(cell, c.cells[i]) << columns[i];
            }
        }
        const std::string json = read_file(dir.path / "r.jsonl");
        EXPECT_NE(json.find(std::string("\"gain_db_wide\":") + c.json_figure + ","),
                  std::string::npos)
            << json;
        const nlohmann::json band = nlohmann::json::parse(json)["bands"][0];
        EXPECT_EQ(band["wide_frames"].get<int>(), std::stoi(c.cells[3]));
    }
}

// --resolution: a positive number of Hz, which turns -w on and sets the frames; one that is not,
// or whose frames would pass 65536 points at the rate, is a command-line fault. With the wide
// analysis, a first edge below 100 Hz is accepted and its band's entry figure marked.
TEST(WideRangeTool, TheResolutionSetsTheFramesAndALowFirstEdgeIsAccepted) {
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", noise(96000, 8000, 5));
    write_pcm(dir.path / "proc.raw", noise(96000, 8000, 6));
    const std::vector<std::string> base = {"-i", "ref.raw", "-o", "proc.raw",
                                           "-t", "r.txt",   "-j", "r.jsonl"};
    for (const char* bad : {"0", "-2", "nan", "inf", "2Hz", "", "0.1"}) {
        SCOPED_TRACE(std::string("'") + bad + "'");
        const tool_result r = run_tool(dir.path, with(base, {"-r", "8000", "--resolution", bad}));
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.console.find("Incorrect wide-range resolution specified.\n\n" + USAGE),
                  std::string::npos)
            << r.console;
    }
    struct frames_case {
        std::vector<std::string> args;
        const char* heading;
        double spacing;
    };
    const frames_case cases[] = {
        {{"-r", "8000", "-w"},
         "Wide-range figures (7-term Blackman-Harris window, 4096-point frames, bins of 1.953 Hz, "
         "a "
         "frame every 512 samples):",
         1.953125},
        {{"-r", "8000", "--resolution", "12"},
         "Wide-range figures (7-term Blackman-Harris window, 1024-point frames, bins of 7.812 Hz, "
         "a "
         "frame every 128 samples):",
         7.8125},
        {{"-r", "16000", "--resolution=0.5"},
         "Wide-range figures (7-term Blackman-Harris window, 32768-point frames, bins of 0.488 Hz, "
         "a frame every 4096 samples):",
         0.48828125},
    };
    for (const frames_case& c : cases) {
        SCOPED_TRACE(c.heading);
        fs::remove(dir.path / "r.jsonl");
        const tool_result r = run_tool(dir.path, with(base, c.args));
        ASSERT_EQ(r.status, 0) << r.console;
        EXPECT_NE(r.console.find(c.heading), std::string::npos) << r.console;
        const nlohmann::json record = nlohmann::json::parse(read_file(dir.path / "r.jsonl"));
        EXPECT_EQ(record["wide_resolution_hz"].get<double>(), c.spacing);
        EXPECT_TRUE(record["bands"][0]["wide_limited"].is_boolean());
    }
    // A first edge of 50 Hz: refused without the wide analysis, measured with it.
    const tool_result refused = run_tool(dir.path, with(base, {"-r", "8000", "-b", "50,4000"}));
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.console.find("Unsufficient Frequency Resolution"), std::string::npos);
    const tool_result low = run_tool(dir.path, with(base, {"-r", "8000", "-b", "50,4000", "-w"}));
    ASSERT_EQ(low.status, 0) << low.console;
    const std::string entry = read_file(dir.path / "r.txt");
    const std::string line =
        lines_of(entry.substr(entry.rfind("Wide-range ratio for band  0"))).at(0);
    EXPECT_NE(line.find("(entry figure limited by its analysis)"), std::string::npos) << line;
    // Bins of 12 Hz resolve no first edge below 8 of them, 96 Hz.
    const tool_result coarse =
        run_tool(dir.path, with(base, {"-r", "8000", "-b", "50,4000", "--resolution", "12"}));
    EXPECT_EQ(coarse.status, 1);
}

// -w changes nothing of the entry's own lines or of the console before its block, on every
// recorded run; --lock-timeout, which had the letter's place inside the tool, still reads its
// value.
TEST(WideRangeTool, LeavesTheEntrysLinesOfEveryRecordedRunAsTheyWere) {
    for (const golden_run& run : golden_runs()) {
        SCOPED_TRACE(run.id);
        const std::string expected_results =
            read_file(golden_dir() / "expected" / (run.id + ".results"));
        if (expected_results.empty()) {
            continue; // a run that fails fails as before; its message is the golden test's
        }
        scratch_dir dir;
        fs::create_directory_symlink(golden_dir() / "signals", dir.path / "signals");
        std::vector<std::string> args = {
            "-i",          run.reference, "-o",     run.processed,    "-t",
            "results.txt", "-r",          run.rate, "--lock-timeout", "5"};
        if (!run.flags.empty()) {
            args = with(args, {"-v", run.flags});
        }
        const tool_result r = run_tool(dir.path, with(args, {"-w"}));
        ASSERT_EQ(r.status, 0);
        const std::string entry = read_file(dir.path / "results.txt");
        const std::string console = read_file(golden_dir() / "expected" / (run.id + ".console"));
        const std::size_t block = entry.find("Wide-range figures");
        if (block == std::string::npos) { // no band listed, no block: as without -w
            EXPECT_EQ(expected_results.find("Ener Ratio"), std::string::npos);
            EXPECT_EQ(after_first_line(entry), after_first_line(expected_results));
            EXPECT_EQ(r.console, console);
            continue;
        }
        const std::size_t separator = entry.find("\n---");
        std::string without = after_first_line(entry.substr(0, block) + entry.substr(separator));
        EXPECT_EQ(without, after_first_line(expected_results));
        const std::string done = "\n Done.\n\n";
        const std::size_t counted = console.size() - done.size() + 1; // after the counter's "\n"
        EXPECT_EQ(r.console.substr(0, counted), console.substr(0, counted));
        EXPECT_EQ(r.console.substr(counted), entry.substr(block, separator - block) + " Done.\n\n");
    }
}

} // namespace
