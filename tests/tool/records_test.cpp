// CSV and JSON Lines records: the text entry they leave alone, the numbers they carry, and
// their wholeness under concurrent runs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "csv_cells.h"
#include "quarter_rate_tones.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

struct recorded_run {
    std::string rate;
    std::string reference;
    std::string processed;
    std::string flags; // empty: none
};

const recorded_run RUNS[] = {
    {"8000", "signals/sp1_8k.raw", "signals/sp1_8k_compand.raw", ""},
    {"8000", "signals/sp1_8k.raw", "signals/sp1_8k_notch1k.raw", "signals/sp1_8k_values.vad"},
    {"16000", "signals/sp1_16k.raw", "signals/sp1_16k_lp3400.raw", "signals/sp1_16k.vad"},
    {"16000", "signals/sp1_16k.raw", "signals/sp1_16k_x2.raw", ""},
    {"32000", "signals/sp1_32k.raw", "signals/sp1_32k_hp300.raw", "signals/sp1_32k.vad"},
    {"32000", "signals/sp1_32k.raw", "signals/sp1_32k_mp3.raw", "signals/sp1_32k.vad"},
    {"48000", "signals/sp1_48k.raw", "signals/sp1_48k_telband.raw", "signals/sp1_48k.vad"},
    {"48000", "signals/sp1_48k.raw", "signals/sp1_48k_gain+6.raw", ""},
    {"48000", "signals/sine4000_48k.raw", "signals/sine4000_48k_lp3400.raw", ""},
    {"8000", "signals/silence_8k.raw", "signals/silence_8k.raw", ""},
    {"8000", "signals/short100_8k.raw", "signals/short100_8k.raw", ""},
    // A path with every kind of byte that needs care in CSV and JSON.
    {"16000", "we,ird \"q\"\n\t\x01\xff\xe2\x82.raw", "signals/sp1_16k_lp3400.raw", ""},
};

std::vector<std::string> args_of(const recorded_run& run, const std::string& results) {
    std::vector<std::string> args = {"-i", run.reference, "-o", run.processed,
                                     "-t", results,       "-r", run.rate};
    if (!run.flags.empty()) {
        args.push_back("-v");
        args.push_back(run.flags);
    }
    return args;
}

// The entry from its frame-selection line on, without the command line before it (which may
// hold line ends of its own).
std::string after_command_line(const std::string& entry) {
    return entry.substr(std::min(entry.rfind("\nFor "), entry.size()));
}

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t pos = text.find(what); pos != std::string::npos;
         pos = text.find(what, pos + 1)) {
        ++n;
    }
    return n;
}

std::string hex_of(const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        out += two;
    }
    return out;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start + 1));
    }
    if (start < text.size()) {
        lines.push_back(text.substr(start)); // an unfinished line
    }
    return lines;
}

bool have_python() {
    return std::system("python3 -c pass >/dev/null 2>&1") == 0;
}

void link_signals(const fs::path& dir) {
    fs::create_directory_symlink(golden_dir() / "signals", dir / "signals");
}

TEST(Records, TextEntryIsUnchangedAndRecordsCarryItsNumbers) {
    scratch_dir dir;
    link_signals(dir.path);
    fs::create_symlink(golden_dir() / "signals" / "sp1_16k.raw", dir.path / RUNS[11].reference);
    std::string manifest;
    int n = 0;
    for (const recorded_run& run : RUNS) {
        SCOPED_TRACE(run.processed);
        const std::string plain = "plain" + std::to_string(n) + ".txt";
        const std::string every = "every" + std::to_string(n) + ".txt";
        ++n;
        const tool_result without = run_tool(dir.path, args_of(run, plain));
        std::vector<std::string> args = args_of(run, every);
        for (const char* more :
             {"-b", "4000,8000,16000,20000", "-q", "-c", "r.csv", "-j", "r.jsonl"}) {
            args.push_back(more);
        }
        const tool_result with = run_tool(dir.path, args);
        ASSERT_EQ(without.status, 0);
        ASSERT_EQ(with.status, 0);
        EXPECT_EQ(count_of(with.console, " Frame:"), 0u);
        const std::string plain_entry = read_file(dir.path / plain);
        ASSERT_FALSE(plain_entry.empty());
        EXPECT_EQ(after_command_line(read_file(dir.path / every)), after_command_line(plain_entry));
        manifest += every + "\t" + hex_of(run.reference) + "\t" + hex_of(run.processed) + "\t" +
                    hex_of(run.flags) + "\t" + run.rate + "\t" +
                    std::to_string(count_of(without.console, " Frame:")) + "\n";
    }
    write_file(dir.path / "manifest.tsv", manifest);
    if (!have_python()) {
        GTEST_SKIP() << "python3 is not present: the records were not parsed back";
    }
    const std::string check = "cd '" + dir.path.string() +
                              "' && python3 '" LORVENK_TESTS_DIR
                              "/tool/records_check.py' manifest.tsv r.csv r.jsonl";
    EXPECT_EQ(std::system(check.c_str()), 0);
}

TEST(Records, HeaderOnlyInAnEmptyFileAndNoRecordsFromAFailedRun) {
    scratch_dir dir;
    link_signals(dir.path);
    const recorded_run run = RUNS[3];
    std::vector<std::string> args = args_of(run, "r.txt");
    for (const char* more : {"-c", "r.csv", "-j", "r.jsonl"}) {
        args.push_back(more);
    }
    write_file(dir.path / "r.csv", CSV_COLUMNS + "earlier\n");
    ASSERT_EQ(run_tool(dir.path, args).status, 0);
    const std::string csv = read_file(dir.path / "r.csv");
    EXPECT_EQ(csv.rfind(CSV_COLUMNS + "earlier\nsignals/sp1_16k.raw,", 0), 0u);
    EXPECT_EQ(count_of(csv, "reference,processed"), 1u);

    // The flag file runs out; then a band table that the set-up rejects.
    const std::vector<std::vector<std::string>> failing = {
        {"-i", "signals/sp2_16k.raw", "-o", "signals/sp2_16k_gain-6.raw", "-v",
         "signals/sp2_16k_short3.vad"},
        {"-b", "100,110"},
    };
    for (const std::vector<std::string>& more : failing) {
        std::vector<std::string> failing_args = args;
        failing_args.insert(failing_args.end(), more.begin(), more.end());
        EXPECT_EQ(run_tool(dir.path, failing_args).status, 1);
    }
    EXPECT_EQ(read_file(dir.path / "r.csv"), csv);
    EXPECT_EQ(count_of(read_file(dir.path / "r.jsonl"), "\n"), 1u);
    EXPECT_EQ(count_of(read_file(dir.path / "r.txt"), "For all Frames"), 1u);

    // Record files that were not there are created by the first record: a failed run, alone
    // or as every pair of a list, leaves none (the results file is created as it always was).
    std::vector<std::string> fresh = args_of(run, "new.txt");
    for (const char* more : {"-c", "new.csv", "-j", "new.jsonl"}) {
        fresh.push_back(more);
    }
    write_file(dir.path / "l.tsv", "signals/sp2_16k.raw\tsignals/sp2_16k_gain-6.raw\t"
                                   "signals/sp2_16k_short3.vad\n");
    const std::vector<std::string> listed = {"--pairs", "l.tsv", "-t",      "new.txt", "-r",
                                             "16000",   "-c",    "new.csv", "-j",      "new.jsonl"};
    for (const std::vector<std::string>& failing_args : {with(fresh, failing[0]), listed}) {
        EXPECT_EQ(run_tool(dir.path, failing_args).status, 1);
        EXPECT_FALSE(fs::exists(dir.path / "new.csv"));
        EXPECT_FALSE(fs::exists(dir.path / "new.jsonl"));
    }
    ASSERT_EQ(run_tool(dir.path, fresh).status, 0);
    EXPECT_EQ(read_file(dir.path / "new.csv").rfind(CSV_COLUMNS + "signals/sp1_16k.raw,", 0), 0u);
    EXPECT_EQ(count_of(read_file(dir.path / "new.jsonl"), "\n"), 1u);
}

// Rows with and without -k share one file and one width: the channel's column is always there,
// before the tags'.
TEST(Records, OneWidthWithAndWithoutAChannel) {
    scratch_dir dir;
    link_signals(dir.path);
    const std::vector<std::string> base = with(args_of(RUNS[3], "r.txt"), {"-c", "r.csv"});
    ASSERT_EQ(run_tool(dir.path, base).status, 0);
    ASSERT_EQ(run_tool(dir.path, with(base, {"-k", "3"})).status, 0);
    const std::string text = read_file(dir.path / "r.csv");
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_EQ(lines.size(), 5u); // the header and two bands of each run
    EXPECT_EQ(lines[0], CSV_COLUMNS);
    const csv_table csv = read_csv(text);
    const auto column = [&](const char* name) {
        return std::find(csv.columns.begin(), csv.columns.end(), name) - csv.columns.begin();
    };
    EXPECT_LT(column("channel"), column("tags"));
    for (std::size_t row = 0; row < csv.rows.size(); ++row) {
        EXPECT_EQ(csv.rows[row].size(), csv.columns.size()) << lines[row + 1];
        EXPECT_EQ(csv.cell(row, "channel"), row < 2 ? "" : "3");
    }
}

TEST(Records, ARecordThatCannotBeWrittenTakesTheWholeSetBack) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    scratch_dir dir;
    link_signals(dir.path);
    const std::vector<std::string> base = args_of(RUNS[3], "r.txt");
    struct write_case {
        std::vector<std::string> more;
        std::string message;
    };
    const write_case cases[] = {
        {{"-c", "/dev/full", "-j", "r.jsonl"}, "Error writing CSV results file: /dev/full !!\n"},
        {{"-c", "r.csv", "-j", "/dev/full"}, "Error writing JSON results file: /dev/full !!\n"},
    };
    for (const write_case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.more.begin(), c.more.end());
        const tool_result r = run_tool(dir.path, args);
        EXPECT_EQ(r.status, 1);
        const std::size_t last_counter = r.console.rfind('\r');
        ASSERT_NE(last_counter, std::string::npos);
        EXPECT_EQ(r.console.substr(last_counter + 1), c.message);
    }
    // Neither the entry nor the other record stays.
    for (const char* name : {"r.txt", "r.csv", "r.jsonl"}) {
        EXPECT_EQ(fs::file_size(dir.path / name), 0u) << name;
    }
}

// Starts the built tool without waiting for it; its console goes to `console`.
pid_t start_tool(const fs::path& workdir, const std::vector<std::string>& args,
                 const fs::path& console) {
    const pid_t pid = fork();
    if (pid == 0) {
        std::FILE* out =
            chdir(workdir.c_str()) == 0 ? std::freopen(console.c_str(), "w", stdout) : nullptr;
        if (out == nullptr) {
            _exit(127);
        }
        std::vector<std::string> words = {"lorvenk"};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& w : words) {
            argv.push_back(w.data());
        }
        argv.push_back(nullptr);
        execv(LORVENK_BINARY, argv.data());
        _exit(127);
    }
    return pid;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t pos = text.find(from); pos != std::string::npos;
         pos = text.find(from, pos + to.size())) {
        text.replace(pos, from.size(), to);
    }
    return text;
}

TEST(Records, ConcurrentRunsLeaveOneHeaderAndWholeRowsAndObjects) {
    constexpr int RUN_COUNT = 32;
    scratch_dir dir;
    link_signals(dir.path);
    const fs::path signal = golden_dir() / "signals" / "sp1_48k.raw";
    auto args_for = [](const std::string& reference) {
        return std::vector<std::string>{
            "-i",    reference, "-o",     "signals/sp1_48k_telband.raw", "-t", "r.txt",
            "-r",    "48000",   "-v",     "signals/sp1_48k.vad",         "-q", "-c",
            "r.csv", "-j",      "r.jsonl"};
    };
    // One run alone gives the rows and the object that every concurrent run must leave whole.
    fs::create_symlink(signal, dir.path / "solo.raw");
    ASSERT_EQ(run_tool(dir.path, args_for("solo.raw")).status, 0);
    const std::vector<std::string> solo_csv = lines_of(read_file(dir.path / "r.csv"));
    const std::string solo_json = read_file(dir.path / "r.jsonl");
    ASSERT_EQ(solo_csv.size(), 5u); // header and four bands
    for (const char* name : {"r.txt", "r.csv", "r.jsonl"}) {
        fs::remove(dir.path / name);
    }

    std::vector<pid_t> pids;
    std::vector<std::string> want_rows;
    std::vector<std::string> want_json;
    for (int k = 0; k < RUN_COUNT; ++k) {
        const std::string name = "ref_" + std::to_string(100 + k) + ".raw";
        fs::create_symlink(signal, dir.path / name);
        for (std::size_t i = 1; i < solo_csv.size(); ++i) {
            want_rows.push_back(replaced(solo_csv[i], "solo.raw", name));
        }
        want_json.push_back(replaced(solo_json, "solo.raw", name));
        pids.push_back(
            start_tool(dir.path, args_for(name), dir.path / ("console" + std::to_string(k))));
    }
    for (pid_t pid : pids) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0);
    }

    std::vector<std::string> rows = lines_of(read_file(dir.path / "r.csv"));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), solo_csv.front());
    rows.erase(rows.begin());
    // Each run's rows stay together: group them by four and compare the groups.
    std::vector<std::string> groups;
    std::vector<std::string> want_groups;
    for (std::size_t i = 0; i + 3 < rows.size(); i += 4) {
        groups.push_back(rows[i] + rows[i + 1] + rows[i + 2] + rows[i + 3]);
    }
    for (std::size_t i = 0; i + 3 < want_rows.size(); i += 4) {
        want_groups.push_back(want_rows[i] + want_rows[i + 1] + want_rows[i + 2] +
                              want_rows[i + 3]);
    }
    EXPECT_EQ(rows.size(), want_rows.size());
    std::sort(groups.begin(), groups.end());
    std::sort(want_groups.begin(), want_groups.end());
    EXPECT_EQ(groups, want_groups);

    std::vector<std::string> objects = lines_of(read_file(dir.path / "r.jsonl"));
    std::sort(objects.begin(), objects.end());
    std::sort(want_json.begin(), want_json.end());
    EXPECT_EQ(objects, want_json);
    EXPECT_EQ(count_of(read_file(dir.path / "r.txt"), "For Only ACTIVE Frames"),
              static_cast<std::size_t>(RUN_COUNT));
}

// The band figures beyond the entry's (the precise ratio, the levels, the floor frames; their
// values are tested on the measurement itself) in the records and the trace: the cells and
// keys, and the empty cells and nulls of a silent band.
TEST(FloorFrames, ReachTheRecordsAndTheTrace) {
    scratch_dir dir;
    write_pcm(dir.path / "tones.raw", quarter_rate_tones(TONE_AMPLITUDES));
    write_pcm(dir.path / "silence.raw", std::vector<short>(5 * 160, 0));
    for (const char* signal : {"tones.raw", "silence.raw"}) {
        ASSERT_EQ(run_tool(dir.path, {"-i", signal, "-o", signal, "-t", "r.txt", "-r", "8000", "-q",
                                      "-b", "1500,4000", "-c", "r.csv", "-j", "r.jsonl", "-p",
                                      std::string(signal) + ".csv"})
                      .status,
                  0);
    }
    const csv_table csv = read_csv(read_file(dir.path / "r.csv"));
    ASSERT_EQ(csv.rows.size(), 4u); // two bands of each run
    EXPECT_EQ(csv.cell(0, "ref_floor_frames"), "7");
    EXPECT_EQ(csv.cell(1, "ref_floor_frames"), "2");
    EXPECT_EQ(csv.cell(0, "ratio_precise"), "1");
    EXPECT_EQ(csv.cell(0, "gain_db_precise"), "0.000000");
    // Silence: both bands floored in every frame, a ratio of exactly 1, and no level; the
    // cells of what the runs did not ask for (a delay, a channel, tags, -w) empty.
    for (std::size_t row = 2; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(csv.cell(row, "ratio_precise"), "1");
        EXPECT_EQ(csv.cell(row, "gain_db_precise"), "0.000000");
        EXPECT_EQ(csv.cell(row, "ref_floor_frames"), "5");
        for (const char* empty : {"ref_level_dbfs", "proc_level_dbfs", "delay_samples", "channel",
                                  "delay_confidence", "tags", "gain_db_wide", "ref_level_dbfs_wide",
                                  "proc_level_dbfs_wide", "wide_frames"}) {
            EXPECT_EQ(csv.cell(row, empty), "") << empty;
        }
    }
    const std::string json = read_file(dir.path / "r.jsonl");
    EXPECT_NE(json.find("\"ratio_precise\":1,\"gain_db_precise\":0.000000,\"ref_level_dbfs\":null,"
                        "\"proc_level_dbfs\":null,\"ref_floor_frames\":5}"),
              std::string::npos);
    EXPECT_NE(json.find(",\"ref_floor_frames\":7},"), std::string::npos);

    // The trace: a level in every active cell but those of the silent frames, equal for the
    // identical signals.
    const csv_table trace = read_csv(read_file(dir.path / "tones.raw.csv"));
    ASSERT_EQ(trace.rows.size(), TONE_AMPLITUDES.size());
    for (std::size_t f = 0; f < TONE_AMPLITUDES.size(); ++f) {
        SCOPED_TRACE(f);
        for (const char* level : {"ref_dbfs_0", "proc_dbfs_0", "ref_dbfs_1", "proc_dbfs_1"}) {
            EXPECT_EQ(trace.cell(f, level).empty(), TONE_AMPLITUDES[f] == 0) << level;
        }
        EXPECT_EQ(trace.cell(f, "ref_dbfs_0"), trace.cell(f, "proc_dbfs_0"));
        EXPECT_EQ(trace.cell(f, "ref_dbfs_1"), trace.cell(f, "proc_dbfs_1"));
        if (TONE_AMPLITUDES[f] == 1000) {
            // A 2000 Hz sine of amplitude 1000 in band 1: 20 log10(1000 / 32767) dBFS.
            EXPECT_NEAR(std::stod(trace.cell(f, "ref_dbfs_1")), 20.0 * std::log10(1000.0 / 32767.0),
                        0.05);
        }
    }
}

} // namespace
