// -d end to end: a given delay measures exactly as the files trimmed by hand, an estimated one
// as the identity of the overlapping part, and the bad values and refused estimates end the
// run with their message and status, nothing appended.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "csv_cells.h"
#include "delay/delay_estimate.h"
#include "speech_like.h"
#include "tool_run.h"

using namespace lorvenk::delay;

namespace fs = std::filesystem;

namespace {

std::string delay_text(const char* prefix, long samples, int fs) {
    char text[96];
    std::snprintf(text, sizeof text, "%s%+ld samples (%+.3f ms)", prefix, samples,
                  static_cast<double>(samples) * 1000.0 / fs);
    return text;
}

// The console of a run without -d, with the delay line where -d puts it: before the first
// frame counter, or before the closing line when no frame pair is left. `confidence` ends
// the line of an estimate, "" that of a given delay.
std::string with_delay_line(std::string console, long samples, int fs,
                            const std::string& confidence = "") {
    std::size_t at = console.find(" Frame:");
    if (at == std::string::npos) {
        at = console.find("\n Done.");
    }
    EXPECT_NE(at, std::string::npos);
    console.insert(at, delay_text("Delay: ", samples, fs) + confidence + "\n");
    return console;
}

std::vector<short> trimmed(const std::vector<short>& x, long drop) {
    const auto n = std::min(x.size(), static_cast<std::size_t>(drop));
    return std::vector<short>(x.begin() + static_cast<std::ptrdiff_t>(n), x.end());
}

// A canonical 44-byte WAV header before the samples.
std::string wav_bytes(const std::vector<short>& samples, int fs) {
    auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) {
            out += static_cast<char>((v >> (8 * i)) & 0xff);
        }
        return out;
    };
    const auto data = static_cast<std::uint32_t>(2 * samples.size());
    std::string out = "RIFF" + le(36 + data, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
                      le(static_cast<std::uint32_t>(fs), 4) +
                      le(static_cast<std::uint32_t>(2 * fs), 4) + le(2, 2) + le(16, 2) + "data" +
                      le(data, 4);
    for (short v : samples) {
        out += le(static_cast<std::uint16_t>(v), 2);
    }
    return out;
}

struct delay_case {
    std::vector<short> ref; // as given to -d
    std::vector<short> proc;
    std::vector<short> plain_ref; // what a run without -d measures the same as
    std::vector<short> plain_proc;
    std::string value; // the -d value
    long samples;      // the delay the run must report
    const std::vector<short>* flags = nullptr;
    bool as_wav = false;
};

// Runs -d on (ref, proc) in one folder and (plain_ref, plain_proc) without -d in another:
// the console gains the delay line, the entry the compensation line, and nothing else
// differs but the command line.
void expect_same_as_plain(const delay_case& c, int fs) {
    scratch_dir with_d;
    scratch_dir plain;
    const std::string ext = c.as_wav ? ".wav" : ".raw";
    if (c.as_wav) {
        write_file(with_d.path / "ref.wav", wav_bytes(c.ref, fs));
        write_file(with_d.path / "proc.wav", wav_bytes(c.proc, fs));
    } else {
        write_pcm(with_d.path / "ref.raw", c.ref);
        write_pcm(with_d.path / "proc.raw", c.proc);
    }
    write_pcm(plain.path / ("ref" + ext), c.plain_ref);
    write_pcm(plain.path / ("proc" + ext), c.plain_proc);
    std::vector<std::string> args = {"-i", "ref" + ext, "-o", "proc" + ext,
                                     "-t", "r.txt",     "-r", std::to_string(fs)};
    if (c.flags != nullptr) {
        write_pcm(with_d.path / "flags.vad", *c.flags);
        write_pcm(plain.path / "flags.vad", *c.flags);
        args.insert(args.end(), {"-v", "flags.vad"});
    }
    const results_run without = run_for_results(plain.path, args);
    args.insert(args.end(), {"-d", c.value});
    const results_run compensated = run_for_results(with_d.path, args);
    ASSERT_EQ(without.status, 0) << without.console;
    EXPECT_EQ(compensated.status, 0) << compensated.console;
    std::string confidence;
    if (c.value.rfind("auto", 0) == 0) {
        const int range = c.value.size() > 5 ? std::stoi(c.value.substr(5)) : 1000;
        const delay_estimate e =
            estimate_delay(c.ref.data(), c.ref.size(), c.proc.data(), c.proc.size(), fs, range);
        char text[32];
        std::snprintf(text, sizeof text, ", confidence %.2f", static_cast<double>(e.confidence));
        confidence = text;
    }
    EXPECT_EQ(compensated.console, with_delay_line(without.console, c.samples, fs, confidence));
    std::string first_line = "lorvenk";
    for (const std::string& a : args) {
        first_line += " " + a;
    }
    EXPECT_EQ(compensated.results, first_line + " \n" +
                                       delay_text("Delay compensated: ", c.samples, fs) + "\n" +
                                       after_first_line(without.results));
}

// The pair -d N stands for: the late signal's first samples dropped by hand.
delay_case trimmed_case(const std::vector<short>& ref, const std::vector<short>& proc, long given) {
    return {ref,
            proc,
            given < 0 ? trimmed(ref, -given) : ref,
            given > 0 ? trimmed(proc, given) : proc,
            std::to_string(given),
            given};
}

} // namespace

// -d N skips N samples of the processed signal (-N of the reference): the same bytes as the
// files trimmed by hand, a skip past the end included.
TEST(DelayOption, GivenDelayEqualsTrimmingByHand) {
    for (int fs : {8000, 16000, 48000}) {
        const std::vector<short> ref = speech_like(fs, 2.0, 3);
        const std::vector<short> proc = speech_like(fs, 2.0, 4);
        for (long given : {0L, 37L, -250L, static_cast<long>(fs / 50) + 1, -3L * fs / 2, 3L * fs}) {
            SCOPED_TRACE("fs " + std::to_string(fs) + " -d " + std::to_string(given));
            expect_same_as_plain(trimmed_case(ref, proc, given), fs);
        }
    }
}

// The skip counts samples after the WAV header, and the flag file indexes the frame pairs as
// they are after the skip.
TEST(DelayOption, SkipFollowsTheHeaderAndFlagsIndexTheSkippedPairs) {
    const int fs = 16000;
    const std::vector<short> ref = speech_like(fs, 2.0, 5);
    const std::vector<short> proc = speech_like(fs, 2.0, 6);
    delay_case wav = trimmed_case(ref, proc, 1001);
    wav.as_wav = true;
    expect_same_as_plain(wav, fs);
    std::vector<short> flags(100);
    for (std::size_t i = 0; i < flags.size(); ++i) {
        flags[i] = static_cast<short>(i % 3 == 0 ? 0 : 1);
    }
    for (long given : {-700L, 333L}) {
        delay_case flagged = trimmed_case(ref, proc, given);
        flagged.flags = &flags;
        expect_same_as_plain(flagged, fs);
    }
}

// -d auto on a pure delay: the delay found, and then exactly the identity measurement of the
// overlapping part.
TEST(DelayOption, AutoFindsAPureDelayAndMeasuresTheOverlap) {
    for (int fs : {8000, 32000}) {
        const std::vector<short> speech = speech_like(fs, 3.0, 8);
        for (long lag : {123L, -77L, 9L * fs / 10}) {
            SCOPED_TRACE("fs " + std::to_string(fs) + " lag " + std::to_string(lag));
            const std::vector<short> late = delayed(speech, lag);
            const std::vector<short> overlap = lag < 0 ? trimmed(speech, -lag) : speech;
            expect_same_as_plain({speech, late, overlap, overlap, "auto", lag}, fs);
            expect_same_as_plain({speech, late, overlap, overlap, "auto:950", lag}, fs);
        }
    }
    // A WAV pair: the estimate reads the samples after the header.
    const int fs = 16000;
    const std::vector<short> speech = speech_like(fs, 3.0, 9);
    delay_case wav{speech, delayed(speech, 500), speech, speech, "auto", 500};
    wav.as_wav = true;
    expect_same_as_plain(wav, fs);
}

// A processed signal from a pipe: the estimate reads its start into memory and the
// measurement goes on from there, to the same figures as from the file.
TEST(DelayOption, AutoOnAPipeMeasuresAsOnTheFile) {
    const int fs = 16000;
    scratch_dir dir;
    const std::vector<short> speech = speech_like(fs, 3.0, 10);
    write_pcm(dir.path / "ref.raw", speech);
    write_pcm(dir.path / "proc.raw", delayed(speech, 4321));
    const results_run from_file = run_for_results(
        dir.path, {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r", "16000", "-d", "auto"});
    ASSERT_EQ(from_file.status, 0) << from_file.console;
    const std::string cmd = "cd '" + dir.path.string() +
                            "' && cat proc.raw | bash -c 'exec -a lorvenk \"" +
                            std::string(LORVENK_BINARY) +
                            "\" -i ref.raw -o /dev/stdin -t r.txt -r 16000 -d auto' > piped.txt";
    fs::remove(dir.path / "r.txt");
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::string piped_console = read_file(dir.path / "piped.txt");
    EXPECT_NE(piped_console.find("Delay: +4321 samples (+270.062 ms), confidence "),
              std::string::npos);
    EXPECT_EQ(piped_console.substr(piped_console.find("Delay:"), 60),
              from_file.console.substr(from_file.console.find("Delay:"), 60));
    EXPECT_EQ(after_first_line(read_file(dir.path / "r.txt")), after_first_line(from_file.results));
}

// Bad values end the run at the command line, refused estimates once the signals are read;
// neither appends anything.
TEST(DelayOption, BadValuesAndRefusedEstimatesEndTheRun) {
    const int fs = 8000;
    scratch_dir dir;
    const std::vector<short> speech = speech_like(fs, 2.0, 11);
    write_pcm(dir.path / "ref.raw", speech);
    write_pcm(dir.path / "proc.raw", delayed(speech, 40));
    write_pcm(dir.path / "noise.raw", noise(2 * fs, 8000, 1));
    write_pcm(dir.path / "other.raw", noise(2 * fs, 8000, 2));
    write_pcm(dir.path / "silence.raw", std::vector<short>(2 * fs, 0));
    std::vector<short> pulses(2 * fs, 0);
    for (std::size_t i = 0; i < pulses.size(); i += 100) {
        pulses[i] = 12000;
    }
    write_pcm(dir.path / "pulses.raw", pulses);
    write_pcm(dir.path / "late_pulses.raw", delayed(pulses, 30));
    for (const char* value :
         {"", "abc", "1.5", "12x", "--3", "+-3", "auto:", "auto:0", "auto:10001", "auto:-5",
          "auto:5ms", "autox", "AUTO", " 5", "99999999999"}) {
        SCOPED_TRACE(std::string("-d '") + value + "'");
        write_file(dir.path / "r.txt", "earlier\n");
        const tool_result r = run_tool(dir.path, {"-d", value, "-i", "ref.raw", "-o", "proc.raw",
                                                  "-t", "r.txt", "-r", "8000"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.console, BANNER + "Incorrect delay specified.\n\n" + USAGE);
        EXPECT_EQ(read_file(dir.path / "r.txt"), "earlier\n");
    }
    struct refusal {
        const char* ref;
        const char* proc;
        const char* reason;
    };
    const refusal refusals[] = {
        {"noise.raw", "other.raw", "no correlation peak stands clearly above the others"},
        {"pulses.raw", "late_pulses.raw", "the signals repeat themselves within the search range"},
        {"silence.raw", "proc.raw", "the reference signal is silent"},
        {"ref.raw", "silence.raw", "the processed signal is silent"},
    };
    for (const refusal& c : refusals) {
        SCOPED_TRACE(std::string(c.ref) + " against " + c.proc);
        write_file(dir.path / "r.txt", "earlier\n");
        const tool_result r = run_tool(dir.path, {"-i", c.ref, "-o", c.proc, "-t", "r.txt", "-r",
                                                  "8000", "-d", "auto", "-c", "r.csv"});
        EXPECT_EQ(r.status, 1);
        const std::string tail = std::string("Delay not found between ") + c.ref + " and " +
                                 c.proc + ": " + c.reason + "; give it with -d SAMPLES !!\n";
        ASSERT_GE(r.console.size(), tail.size());
        EXPECT_EQ(r.console.substr(r.console.size() - tail.size()), tail);
        EXPECT_EQ(r.console.find(" Frame:"), std::string::npos);
        EXPECT_EQ(read_file(dir.path / "r.txt"), "earlier\n");
        EXPECT_FALSE(fs::exists(dir.path / "r.csv") && !read_file(dir.path / "r.csv").empty());
    }
}

// The records carry the delay compensated, and the picture's title names it.
TEST(DelayOption, RecordsAndPictureNameTheDelay) {
    const int fs = 16000;
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", speech_like(fs, 1.0, 12));
    write_pcm(dir.path / "proc.raw", speech_like(fs, 1.0, 13));
    const results_run r = run_for_results(
        dir.path, {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r", "16000", "-d", "-37",
                   "-c", "r.csv", "-j", "r.jsonl", "-g", "gain.svg", "-q"});
    ASSERT_EQ(r.status, 0) << r.console;
    const std::string csv = read_file(dir.path / "r.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n') + 1), CSV_COLUMNS);
    const csv_table given = read_csv(csv);
    ASSERT_FALSE(given.rows.empty());
    for (std::size_t row = 0; row < given.rows.size(); ++row) {
        EXPECT_EQ(given.cell(row, "delay_samples"), "-37");
        for (const char* empty : {"channel", "delay_confidence", "tags", "gain_db_wide",
                                  "ref_level_dbfs_wide", "proc_level_dbfs_wide", "wide_frames"}) {
            EXPECT_EQ(given.cell(row, empty), "") << empty;
        }
    }
    EXPECT_NE(
        read_file(dir.path / "r.jsonl").find(",\"delay_samples\":-37,\"delay_confidence\":null,"),
        std::string::npos);
    // With -d auto both records carry the confidence the console line shows rounded.
    const std::vector<short> speech = speech_like(fs, 2.0, 14);
    write_pcm(dir.path / "ref.raw", speech);
    const std::vector<short> late = delayed(speech, 210);
    write_pcm(dir.path / "proc.raw", late);
    const delay_estimate e = estimate_delay(speech.data(), speech.size(), late.data(), late.size(),
                                            fs, DELAY_DEFAULT_RANGE_MS);
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.9g", static_cast<double>(e.confidence));
    const results_run found =
        run_for_results(dir.path, {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r", "16000",
                                   "-d", "auto", "-c", "auto.csv", "-j", "auto.jsonl"});
    ASSERT_EQ(found.status, 0) << found.console;
    const csv_table rows = read_csv(read_file(dir.path / "auto.csv"));
    ASSERT_FALSE(rows.rows.empty());
    const std::size_t last = rows.rows.size() - 1;
    EXPECT_EQ(rows.cell(last, "delay_samples"), "210");
    EXPECT_EQ(rows.cell(last, "delay_confidence"), expected);
    for (const char* empty : {"channel", "tags", "gain_db_wide", "ref_level_dbfs_wide",
                              "proc_level_dbfs_wide", "wide_frames"}) {
        EXPECT_EQ(rows.cell(last, empty), "") << empty;
    }
    std::snprintf(expected, sizeof expected, ",\"delay_samples\":210,\"delay_confidence\":%.9g,",
                  static_cast<double>(e.confidence));
    EXPECT_NE(read_file(dir.path / "auto.jsonl").find(expected), std::string::npos);
    std::snprintf(expected, sizeof expected, "Delay: +210 samples (+13.125 ms), confidence %.2f\n",
                  static_cast<double>(e.confidence));
    EXPECT_NE(found.console.find(expected), std::string::npos);
    EXPECT_GE(e.confidence, DELAY_CONFIDENCE_THRESHOLD);
    const std::string svg = read_file(dir.path / "gain.svg");
    EXPECT_NE(svg.find("<title>Gain per band, delay compensated: -37 samples (-2.312 ms)</title>"),
              std::string::npos);
    EXPECT_NE(svg.find("Gain per band: processed against reference (lorvenk 1.0.0), delay "
                       "compensated: -37 samples (-2.312 ms)</text>"),
              std::string::npos);
}

// Speech through a low-pass, then delayed: -d auto gives exactly the band lines of the same
// processed file without the added delay.
TEST(DelayOption, AutoFiguresDoNotDependOnTheAddedDelay) {
    if (std::system("command -v sox >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "sox is not installed";
    }
    const int fs = 16000;
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", speech_like(fs, 4.0, 14));
    const std::string cmd = "cd '" + dir.path.string() +
                            "' && sox -D -t raw -r 16000 -e signed -b 16 -c 1 ref.raw -t raw "
                            "lp.raw lowpass 3400";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<short> processed = read_pcm(dir.path / "lp.raw");
    std::string first;
    for (long added : {0L, 1L, 700L, 12345L}) {
        SCOPED_TRACE("added " + std::to_string(added));
        write_pcm(dir.path / "proc.raw", delayed(processed, added));
        const results_run r =
            run_for_results(dir.path, {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r",
                                       "16000", "-d", "auto", "-q"});
        ASSERT_EQ(r.status, 0) << r.console;
        // The entry after its first two lines: the band lines and the separator.
        const std::string bands = after_first_line(after_first_line(r.results));
        if (first.empty()) {
            first = bands;
        }
        EXPECT_EQ(bands, first);
    }
}
