// lorvenk check: records paired with their baseline, the bands beyond the tolerance, records
// on one side only, the JUnit file read back; and summary and check on records the built
// tool wrote of golden signals.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "record_lines.h"
#include "tool_run.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

const std::string ALL_WITHIN = "Pairs: 3, bands beyond the tolerance: 0, only in the baseline: 0, "
                               "only in the new records: 0\n";

// Three pairs at 48000 Hz, each record in another of the tool's record forms.
std::vector<test_record> baseline_records() {
    return {
        {"s1.raw", "s1_opus.raw", default_bands({-1.0, -2.0, -3.0, -4.0}), {}, record_form::first},
        {"s2.raw", "s2_opus.raw", default_bands({0.5, 1.5, -12.25, 3.0}), {}, record_form::precise},
        {"s3.raw", "s3_opus.raw", default_bands({2.0, 2.0, 2.0, 2.0}), {}, record_form::current},
    };
}

bool have_python() {
    return std::system("python3 -c 'import xml.etree' >/dev/null 2>&1") == 0;
}

// The JUnit file's testcases as junit_check.py lists them once it has checked the file.
std::string junit_listing(const fs::path& dir, const std::string& file) {
    const std::string command = "cd '" + dir.string() +
                                "' && python3 '" LORVENK_TESTS_DIR "/tool/junit_check.py' '" +
                                file + "' > listing.txt";
    EXPECT_EQ(std::system(command.c_str()), 0) << read_file(dir / "listing.txt");
    return read_file(dir / "listing.txt");
}

} // namespace

// The baseline against itself and against the same runs in later record forms.
TEST(Check, UnchangedRunsPassInEveryRecordForm) {
    const scratch_dir dir;
    std::vector<test_record> now = baseline_records();
    write_file(dir.path / "base.jsonl", lines_of(now));
    for (test_record& r : now) {
        r.form = record_form::later;
        r.tags = {{"codec", "opus"}};
    }
    write_file(dir.path / "now.jsonl", lines_of(now));
    for (const char* records : {"base.jsonl", "now.jsonl"}) {
        const split_run run =
            run_split(dir.path, {"check", "base.jsonl", records, "--tolerance", "0"});
        EXPECT_EQ(run.status, 0) << records;
        EXPECT_EQ(run.out, ALL_WITHIN) << records;
        EXPECT_EQ(run.err, "") << records;
    }
}

// Band 2 of one pair moved by 0.2 dB (and another band by 0.1, which a tolerance of 0.1
// allows): exactly that band's line, status 1; a wider tolerance for band 2 lets it pass.
TEST(Check, BandMovedBeyondTheToleranceIsTheOnlyLine) {
    const scratch_dir dir;
    std::vector<test_record> base = baseline_records();
    write_file(dir.path / "base.jsonl", lines_of(base));
    std::vector<test_record> now = base;
    now[1].bands[2].gain_db += 0.2;
    now[2].bands[0].gain_db -= 0.1;
    write_file(dir.path / "now.jsonl", lines_of(now));
    const std::string moved =
        "s2.raw s2_opus.raw, band 2 (8000-16000 Hz): baseline -12.250000, now -12.050000, "
        "difference +0.200000\n";

    const split_run run =
        run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance", "0.1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, moved + "Pairs: 3, bands beyond the tolerance: 1, only in the baseline: 0, "
                               "only in the new records: 0\n");

    const std::pair<const char*, int> tolerances[] = {
        {"0.2", 0},           {"0.1,0.1,0.2", 0}, {"0.1,0.1,0.19,1", 1}, {"0.1,0.1,0.5", 0},
        {"0.1,0.1,0.1,9", 1}, {"0.05,1", 1},      {"0.099999", 1},
    };
    for (const auto& [tolerance, status] : tolerances) {
        const split_run t =
            run_split(dir.path, {"check", "--tolerance", tolerance, "base.jsonl", "now.jsonl"});
        EXPECT_EQ(t.status, status) << tolerance;
    }
    // The precise figures did not move; a record of the first form has none, and is within
    // only against another without them.
    const split_run precise =
        run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance", "0.1", "--figure",
                             "gain_db_precise"});
    EXPECT_EQ(precise.status, 0);
    EXPECT_EQ(precise.out, ALL_WITHIN);
    now[0].form = record_form::current;
    now[0].bands.resize(1);
    base[0] = now[0];
    base[0].form = record_form::first;
    write_file(dir.path / "base.jsonl", lines_of(base));
    write_file(dir.path / "now.jsonl", lines_of(now));
    const split_run added = run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance",
                                                 "1", "--figure=gain_db_precise"});
    EXPECT_EQ(added.status, 1);
    EXPECT_EQ(added.out, "s1.raw s1_opus.raw, band 0 (0-4000 Hz): baseline none, now -1.000003, "
                         "difference none\n"
                         "Pairs: 3, bands beyond the tolerance: 1, only in the baseline: 0, only "
                         "in the new records: 0\n");
}

// Records on one side only: listed, failing unless --allow-missing is given. A run on both
// sides whose band table changed (s1 lost a band) fails either way: its bands were not
// compared.
TEST(Check, RecordsOnOneSideOnly) {
    const scratch_dir dir;
    std::vector<test_record> base = baseline_records();
    base.push_back(base[2]);
    base.back().processed = "s5_opus.raw"; // in the baseline only
    write_file(dir.path / "base.jsonl", lines_of(base));
    std::vector<test_record> now = baseline_records();
    now.push_back({"s4.raw", "s4_opus.raw", default_bands({1.0}), {}, record_form::current});
    write_file(dir.path / "now.jsonl", lines_of(now));
    const std::string listed =
        "Only in the baseline: s3.raw s5_opus.raw, bands 0-4000 4000-8000 8000-16000 16000-20000 "
        "Hz\n"
        "Only in the new records: s4.raw s4_opus.raw, bands 0-4000 Hz\n"
        "Pairs: 3, bands beyond the tolerance: 0, only in the baseline: 1, only in the new "
        "records: 1\n";
    const std::vector<std::string> check = {"check", "base.jsonl", "now.jsonl", "--tolerance",
                                            "0.1"};
    const split_run strict = run_split(dir.path, check);
    EXPECT_EQ(strict.status, 1);
    EXPECT_EQ(strict.out, listed);
    const split_run allowed = run_split(dir.path, with(check, {"--allow-missing"}));
    EXPECT_EQ(allowed.status, 0);
    EXPECT_EQ(allowed.out, listed);
    EXPECT_EQ(allowed.err, "");

    now[0].bands.pop_back(); // s1 at another rate: another band table
    write_file(dir.path / "now.jsonl", lines_of(now));
    const std::string changed =
        "Only in the baseline: s1.raw s1_opus.raw, bands 0-4000 4000-8000 8000-16000 16000-20000 "
        "Hz\n"
        "Only in the baseline: s3.raw s5_opus.raw, bands 0-4000 4000-8000 8000-16000 16000-20000 "
        "Hz\n"
        "Only in the new records: s1.raw s1_opus.raw, bands 0-4000 4000-8000 8000-16000 Hz\n"
        "Only in the new records: s4.raw s4_opus.raw, bands 0-4000 Hz\n"
        "Pairs: 2, bands beyond the tolerance: 0, only in the baseline: 2, only in the new "
        "records: 2\n"
        "Bands changed: s1.raw s1_opus.raw, baseline bands 0-4000 4000-8000 8000-16000 "
        "16000-20000 Hz, now bands 0-4000 4000-8000 8000-16000 Hz\n";
    for (const bool allow : {false, true}) {
        const split_run run = run_split(dir.path, allow ? with(check, {"--allow-missing"}) : check);
        EXPECT_EQ(run.status, 1) << allow;
        EXPECT_EQ(run.out, changed) << allow;
    }
}

// A check that compared no band fails, with or without --allow-missing, and says so: empty
// records on either side or both, records that pair with none, a pair of runs without bands.
// A --key tag that no record has is refused before anything is paired.
TEST(Check, NothingComparedFails) {
    const scratch_dir dir;
    write_file(dir.path / "empty.jsonl", "");
    write_file(dir.path / "base.jsonl", lines_of(baseline_records()));
    write_file(dir.path / "other.jsonl",
               lines_of({{"x.raw", "y.raw", default_bands({1.0}), {}, record_form::current}}));
    write_file(dir.path / "no_bands.jsonl",
               lines_of({{"x.raw", "y.raw", {}, {}, record_form::current}}));
    const std::string nothing =
        "Nothing compared: no band of the new records pairs with one of the baseline !!\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"empty.jsonl", "empty.jsonl"},       {"base.jsonl", "empty.jsonl"},
        {"empty.jsonl", "base.jsonl"},        {"base.jsonl", "other.jsonl"},
        {"no_bands.jsonl", "no_bands.jsonl"},
    };
    for (const auto& [baseline, records] : cases) {
        for (const bool allow : {false, true}) {
            SCOPED_TRACE(baseline + " " + records + (allow ? " --allow-missing" : ""));
            std::vector<std::string> args = {"check", baseline, records, "--tolerance", "9"};
            if (allow) {
                args.push_back("--allow-missing");
            }
            const split_run run = run_split(dir.path, args);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, nothing);
            // The runs without bands pair, and compare nothing.
            EXPECT_NE(run.out.find(baseline == "no_bands.jsonl" ? "Pairs: 1, " : "Pairs: 0, "),
                      std::string::npos)
                << run.out;
        }
    }
    const split_run to_stdout = run_split(
        dir.path, {"check", "base.jsonl", "empty.jsonl", "--tolerance", "9", "--junit", "-"});
    EXPECT_EQ(to_stdout.status, 1);
    EXPECT_EQ(to_stdout.err.substr(to_stdout.err.size() - nothing.size()), nothing);

    const auto tagged = [](const std::string& codec) {
        return test_record{
            "a.raw", "a.raw", default_bands({1.0}), {{"codec", codec}}, record_form::later};
    };
    write_file(dir.path / "tagged.jsonl", lines_of({tagged("opus")}));
    write_file(dir.path / "swapped.jsonl", lines_of({tagged("aac")}));
    for (const char* key : {"tags:codc", "tags:codec,codc"}) {
        SCOPED_TRACE(key);
        const split_run run = run_split(
            dir.path, {"check", "tagged.jsonl", "swapped.jsonl", "--tolerance", "9", "--key", key});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "No record has the tag codc that --key names !!\n");
    }
}

// Pairs by tags across other file names; a record without one of the key tags pairs only
// with another without it.
TEST(Check, KeyOfTags) {
    const scratch_dir dir;
    const auto tagged = [](const std::string& file, const std::string& sentence,
                           std::vector<std::pair<std::string, std::string>> more, double gain) {
        more.insert(more.begin(), {"sentence", sentence});
        return test_record{file, file, default_bands({gain, gain}), more, record_form::later};
    };
    write_file(dir.path / "base.jsonl",
               lines_of({tagged("old/a.raw", "s1", {{"codec", "opus"}}, 1.0),
                         tagged("old/b.raw", "s2", {{"codec", "opus"}}, 2.0),
                         tagged("old/c.raw", "s3", {}, 3.0)}));
    write_file(dir.path / "now.jsonl",
               lines_of({tagged("new/c.raw", "s3", {}, 3.0),
                         tagged("new/b.raw", "s2", {{"codec", "opus"}}, 2.5),
                         tagged("new/a.raw", "s1", {{"codec", "opus"}}, 1.0)}));
    const split_run run = run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance",
                                               "0.1", "--key", "tags:codec,sentence"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "codec=opus sentence=s2, band 0 (0-4000 Hz): baseline 2.000000, now "
                       "2.500000, difference +0.500000\n"
                       "codec=opus sentence=s2, band 1 (4000-8000 Hz): baseline 2.000000, now "
                       "2.500000, difference +0.500000\n"
                       "Pairs: 3, bands beyond the tolerance: 2, only in the baseline: 0, only in "
                       "the new records: 0\n");
    // By file names nothing pairs.
    const split_run by_files =
        run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance", "9"});
    EXPECT_EQ(by_files.status, 1);
    EXPECT_NE(by_files.out.find("Pairs: 0, bands beyond the tolerance: 0, only in the baseline: 3, "
                                "only in the new records: 3\n"),
              std::string::npos);
}

// The JUnit file read back with a standard XML parser: its required elements and
// attributes, a testcase per pair and band (the pair its classname) with one failure where the
// band is beyond the tolerance, and a testcase per one-sided record, failed or, with
// --allow-missing, skipped. Names are escaped.
TEST(Check, JUnitFileReadsBackWithOneFailurePerBand) {
    const scratch_dir dir;
    if (!have_python()) {
        GTEST_SKIP() << "python3 is not present: the JUnit file was not parsed back";
    }
    std::vector<test_record> base = baseline_records();
    base[0].processed = "s1 <&\\\"'>.raw"; // written into the record with its quote escaped
    write_file(dir.path / "base.jsonl", lines_of(base));
    std::vector<test_record> now = base;
    now[0].bands[1].gain_db += 0.5;
    now[0].bands[3].gain_db -= 0.25;
    now.pop_back();
    write_file(dir.path / "now.jsonl", lines_of(now));
    const std::string pairs =
        "testcase s1.raw s1 <&\"'>.raw band 0 (0-4000 Hz)\n"
        "testcase s1.raw s1 <&\"'>.raw band 1 (4000-8000 Hz)\n"
        "  failure beyond tolerance: difference +0.500000 beyond the tolerance 0.100000 | "
        "baseline -2.000000, now -1.500000, difference +0.500000\n"
        "testcase s1.raw s1 <&\"'>.raw band 2 (8000-16000 Hz)\n"
        "testcase s1.raw s1 <&\"'>.raw band 3 (16000-20000 Hz)\n"
        "  failure beyond tolerance: difference -0.250000 beyond the tolerance 0.200000 | "
        "baseline -4.000000, now -4.250000, difference -0.250000\n"
        "testcase s2.raw s2_opus.raw band 0 (0-4000 Hz)\n"
        "testcase s2.raw s2_opus.raw band 1 (4000-8000 Hz)\n"
        "testcase s2.raw s2_opus.raw band 2 (8000-16000 Hz)\n"
        "testcase s2.raw s2_opus.raw band 3 (16000-20000 Hz)\n";

    const split_run run = run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance",
                                               "0.1,0.1,0.1,0.2", "--junit", "out/../check.xml"});
    fs::create_directory(dir.path / "out");
    const split_run again = run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance",
                                                 "0.1,0.1,0.1,0.2", "--junit", "out/../check.xml"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Error writing JUnit file: out/../check.xml !!\n");
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err, "");
    EXPECT_EQ(junit_listing(dir.path, "check.xml"),
              pairs + "testcase s3.raw s3_opus.raw only in the baseline\n"
                      "  failure missing: only in the baseline: bands 0-4000 4000-8000 8000-16000 "
                      "16000-20000 Hz, base.jsonl, line 3 | \n");

    // Standard output for the XML, the lines on standard error.
    const split_run allowed =
        run_split(dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance", "0.1,0.1,0.1,0.2",
                             "--allow-missing", "--junit", "-"});
    EXPECT_EQ(allowed.status, 1);
    EXPECT_EQ(allowed.err, again.out);
    write_file(dir.path / "stdout.xml", allowed.out);
    EXPECT_EQ(junit_listing(dir.path, "stdout.xml"),
              pairs + "testcase s3.raw s3_opus.raw only in the baseline\n"
                      "  skipped: only in the baseline: bands 0-4000 4000-8000 8000-16000 "
                      "16000-20000 Hz, base.jsonl, line 3\n");

    const split_run itself = run_split(
        dir.path, {"check", "base.jsonl", "base.jsonl", "--tolerance", "0", "--junit", "self.xml"});
    EXPECT_EQ(itself.status, 0);
    std::string every_band;
    for (const char* pair : {"s1.raw s1 <&\"'>.raw", "s2.raw s2_opus.raw", "s3.raw s3_opus.raw"}) {
        for (const char* band : {"band 0 (0-4000 Hz)", "band 1 (4000-8000 Hz)",
                                 "band 2 (8000-16000 Hz)", "band 3 (16000-20000 Hz)"}) {
            every_band += std::string("testcase ") + pair + " " + band + "\n";
        }
    }
    EXPECT_EQ(junit_listing(dir.path, "self.xml"), every_band);
}

// A JUnit file of several megabytes is written as it is made: every testcase once, in order,
// in the file and on standard output alike.
TEST(Check, LargeJUnitFileHoldsEveryTestcaseInOrder) {
    const scratch_dir dir;
    if (!have_python()) {
        GTEST_SKIP() << "python3 is not present: the JUnit file was not parsed back";
    }
    constexpr int RUNS = 6000;
    std::vector<test_record> base;
    for (int i = 0; i < RUNS; ++i) {
        std::string name = "s";
        name.append(std::to_string(i)).append(".raw");
        base.push_back({name,
                        "codec/" + name,
                        default_bands({-0.1 * (i % 7), 1.0, -2.0, 0.25 * (i % 3)}),
                        {},
                        record_form::current});
    }
    std::vector<test_record> now = base;
    std::string expected;
    const char* const bands[] = {"band 0 (0-4000 Hz)", "band 1 (4000-8000 Hz)",
                                 "band 2 (8000-16000 Hz)", "band 3 (16000-20000 Hz)"};
    for (int i = 0; i < RUNS; ++i) {
        const bool moved = i % 97 == 5;
        if (moved) {
            now[static_cast<std::size_t>(i)].bands[2].gain_db += 0.75;
        }
        for (int b = 0; b < 4; ++b) {
            const std::string name = std::to_string(i);
            expected.append("testcase s").append(name).append(".raw codec/s").append(name);
            expected.append(".raw ").append(bands[b]).append("\n");
            if (moved && b == 2) {
                expected += "  failure beyond tolerance: difference +0.750000 beyond the "
                            "tolerance 0.500000 | baseline -2.000000, now -1.250000, difference "
                            "+0.750000\n";
            }
        }
    }
    write_file(dir.path / "base.jsonl", lines_of(base));
    write_file(dir.path / "now.jsonl", lines_of(now));
    const split_run to_file = run_split(
        dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance", "0.5", "--junit", "c.xml"});
    const split_run to_stdout = run_split(
        dir.path, {"check", "base.jsonl", "now.jsonl", "--tolerance", "0.5", "--junit", "-"});
    EXPECT_EQ(to_file.status, 1);
    EXPECT_EQ(to_stdout.status, 1);
    EXPECT_GT(fs::file_size(dir.path / "c.xml"), 2u << 20);
    EXPECT_EQ(junit_listing(dir.path, "c.xml"), expected);
    // Nothing between the elements either: every line is one element's line.
    std::istringstream lines(read_file(dir.path / "c.xml"));
    int elements = 0;
    for (std::string line; std::getline(lines, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        ASSERT_TRUE(start != std::string::npos && line[start] == '<' && line.back() == '>')
            << elements << ": " << line;
        ++elements;
    }
    // The same bytes on standard output, but for the time of the run.
    const std::regex timestamp("timestamp=\"[^\"]*\"");
    EXPECT_TRUE(std::regex_replace(to_stdout.out, timestamp, "") ==
                std::regex_replace(read_file(dir.path / "c.xml"), timestamp, ""));
    write_file(dir.path / "stdout.xml", to_stdout.out);
    EXPECT_EQ(junit_listing(dir.path, "stdout.xml"), expected);
}

TEST(Check, MalformedCommandLinesAndRecords) {
    const std::string KEY_FAULT =
        "Incorrect key specified: --key takes parts separated by commas, each reference, "
        "processed, processed-name or channel, and last, optionally, tags:NAME,... with tag "
        "names of letters, digits, _ and -.\n";
    const scratch_dir dir;
    write_file(dir.path / "r.jsonl", lines_of(baseline_records()));
    write_file(dir.path / "bad.jsonl", lines_of(baseline_records()) + "not json\n");
    const split_run help = run_split(dir.path, {"check", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: lorvenk check BASELINE RECORDS... --tolerance DB", 0), 0u);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"check", "r.jsonl", "--tolerance", "0.1"},
         "A baseline and at least one records file are needed.\n"},
        {{"check", "r.jsonl", "r.jsonl"}, "No tolerance given: --tolerance DB is needed.\n"},
        {{"check", "r.jsonl", "r.jsonl", "--tolerance"}, "--tolerance needs a value\n"},
        {{"check", "r.jsonl", "r.jsonl", "--figure", "ratio", "--tolerance", "1"},
         "Incorrect figure specified: --figure takes gain_db, gain_db_precise or gain_db_wide.\n"},
        {{"check", "r.jsonl", "r.jsonl", "--key", "files", "--tolerance", "1"}, KEY_FAULT},
        {{"check", "r.jsonl", "r.jsonl", "--key", "tags:a,,b", "--tolerance", "1"}, KEY_FAULT},
        {{"check", "r.jsonl", "r.jsonl", "--key", "reference,tags:a,a", "--tolerance", "1"},
         KEY_FAULT},
        {{"check", "r.jsonl", "r.jsonl", "--key", "channel,channel", "--tolerance", "1"},
         KEY_FAULT},
        {{"check", "r.jsonl", "r.jsonl", "--key", "processed,processed-name", "--tolerance", "1"},
         KEY_FAULT},
        {{"check", "r.jsonl", "r.jsonl", "--level", "pairs", "--tolerance", "1"},
         "Incorrect level specified: --level takes runs or groups.\n"},
        {{"check", "r.jsonl", "r.jsonl", "--by", "codec", "--tolerance", "1"},
         "--by and --json need --level groups.\n"},
        {{"check", "r.jsonl", "r.jsonl", "--json", "--tolerance", "1"},
         "--by and --json need --level groups.\n"},
        {{"check", "r.jsonl", "r.jsonl", "--allow-missing=yes", "--tolerance", "1"},
         "--allow-missing takes no value\n"},
        {{"check", "-", "-", "--tolerance", "1"}, "Only one records file may be \"-\".\n"},
        {{"check", "r.jsonl", "r.jsonl", "--junit=", "--tolerance", "1"},
         "--junit needs a file name\n"},
        {{"check", "r.jsonl", "r.jsonl", "--tolerances", "1"}, "Unknown option: --tolerances\n"},
    };
    for (const auto& [args, message] : cases) {
        const split_run run = run_split(dir.path, args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.out, "") << message;
        EXPECT_EQ(run.err, message + "\n" + help.out) << message;
    }
    // Decimal numbers only, each read as the nearest double, however small.
    for (const char* tolerance :
         {"-0.1", "abc",  "0.1,", ",0.1", "0.1;0.2", "nan", "inf", "1e999", " 1",   "0x1p-3,",
          "",     "0x10", "+1",   "1e",   "1e+",     ".",   "1 ",  "\n1",   "1,,2", "infinity"}) {
        const split_run run =
            run_split(dir.path, {"check", "r.jsonl", "r.jsonl", "--tolerance", tolerance});
        EXPECT_EQ(run.status, 2) << tolerance;
        EXPECT_EQ(run.err.rfind("Incorrect tolerance specified", 0), 0u) << tolerance;
    }
    for (const char* tolerance : {"5e-324", "1e-400", ".5", "5.", "1E2", "0.1,0.2", "0"}) {
        const split_run run =
            run_split(dir.path, {"check", "r.jsonl", "r.jsonl", "--tolerance", tolerance});
        EXPECT_NE(run.status, 2) << tolerance << run.err;
    }
    for (const std::vector<std::string>& sides :
         {std::vector<std::string>{"bad.jsonl", "r.jsonl"},
          std::vector<std::string>{"r.jsonl", "bad.jsonl"}}) {
        const split_run run = run_split(
            dir.path, with({"check"}, with(sides, {"--tolerance", "1", "--junit", "j.xml"})));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "Malformed record in bad.jsonl, line 4: not JSON (at byte 2) !!\n");
        EXPECT_FALSE(fs::exists(dir.path / "j.xml"));
    }
}

// The built tool's own records of golden signals, one run failing on the way: summary by
// processed folder against the test's computation over the records, and check against
// itself and against a copy with one band moved.
TEST(Check, SummaryAndCheckOnTheToolsOwnRecords) {
    const scratch_dir dir;
    fs::create_directory_symlink(golden_dir() / "signals", dir.path / "signals");
    fs::create_directory_symlink(golden_dir() / "signals", dir.path / "codec");
    const std::vector<std::vector<std::string>> runs = {
        {"-i", "signals/sp1_48k.raw", "-o", "signals/sp1_48k_gain+6.raw", "-r", "48000"},
        {"-i", "signals/sp1_48k.raw", "-o", "codec/sp1_48k_telband.raw", "-r", "48000"},
        {"-i", "signals/sp1_48k.raw", "-o", "signals/missing.raw", "-r", "48000"}, // fails
        {"-i", "signals/sp1_48k.raw", "-o", "signals/sp1_48k_telband.raw", "-r", "48000", "-v",
         "signals/sp1_48k.vad"},
        {"-i", "signals/sp1_32k.raw", "-o", "codec/sp1_32k_mp3.raw", "-r", "32000", "-k", "1"},
        {"-i", "signals/sp1_32k.raw", "-o", "codec/sp1_32k_hp300.raw", "-r", "32000", "-d", "3"},
    };
    for (const auto& args : runs) {
        run_tool(dir.path, with(args, {"-q", "-t", "r.txt", "-j", "runs.jsonl"}));
    }
    std::map<std::string, std::vector<json>> by_folder;
    std::istringstream in(read_file(dir.path / "runs.jsonl"));
    std::size_t records = 0;
    for (std::string line; std::getline(in, line); ++records) {
        const json record = json::parse(line);
        const std::string processed = record["processed"];
        by_folder[processed.substr(0, processed.find('/'))].push_back(record);
    }
    ASSERT_EQ(records, runs.size() - 1);

    const split_run summary =
        run_split(dir.path, {"summary", "--by", "processed-folder", "--json", "runs.jsonl"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, ""); // the 48 kHz run of codec is a group of its own
    std::istringstream lines(summary.out);
    std::size_t objects = 0;
    for (std::string line; std::getline(lines, line); ++objects) {
        const json o = json::parse(line);
        const std::string name = o["group"];
        std::vector<json>& group = by_folder.at(name.substr(0, name.find(" \xC2\xB7 ")));
        const std::size_t bands = name.find("(3 bands)") != std::string::npos ? 3 : 4;
        std::vector<double> values;
        for (const json& record : group) {
            if (record["bands"].size() == bands) {
                values.push_back(
                    record["bands"][o["band"].get<std::size_t>()][o["figure"].get<std::string>()]);
            }
        }
        double mean = 0;
        for (double v : values) {
            mean += v / static_cast<double>(values.size());
        }
        double squares = 0;
        for (double v : values) {
            squares += (v - mean) * (v - mean);
        }
        EXPECT_EQ(o["runs"].get<std::size_t>(), values.size()) << line;
        EXPECT_NEAR(o["mean"].get<double>(), mean, 0.5e-6 + 1e-9) << line;
        const double std = values.size() > 1
                               ? std::sqrt(squares / static_cast<double>(values.size() - 1))
                               : 0.0; // of one run
        EXPECT_NEAR(o["std"].get<double>(), std, 0.5e-6 + 1e-9) << line;
    }
    EXPECT_EQ(objects, 4u * 2 + 4u * 2 + 3u * 2); // gain_db and gain_db_precise per band

    // Two runs of one reference measured processed files of one name in two folders: the
    // default key cannot tell them apart, and the message says which part would.
    const split_run ambiguous =
        run_split(dir.path, {"check", "runs.jsonl", "runs.jsonl", "--tolerance", "0"});
    EXPECT_EQ(ambiguous.status, 1);
    EXPECT_EQ(ambiguous.out, "");
    EXPECT_EQ(ambiguous.err,
              "Ambiguous key \"signals/sp1_48k.raw sp1_48k_telband.raw\" (with the same bands): "
              "runs.jsonl, line 2 and runs.jsonl, line 3 both have it, so the records cannot be "
              "paired by it. "
              "--key parts that tell them apart: processed.\n");

    const std::vector<std::string> by_path = {"--key", "reference,processed,channel"};
    const split_run itself = run_split(
        dir.path, with({"check", "runs.jsonl", "runs.jsonl", "--tolerance", "0"}, by_path));
    EXPECT_EQ(itself.status, 0);
    EXPECT_EQ(itself.out, "Pairs: 5, bands beyond the tolerance: 0, only in the baseline: 0, only "
                          "in the new records: 0\n");

    // The baseline with band 1 of the -k run lower by 0.2 dB, written back by the JSON library.
    std::istringstream again(read_file(dir.path / "runs.jsonl"));
    std::string baseline;
    std::string expected;
    for (std::string line; std::getline(again, line);) {
        json record = json::parse(line);
        if (record.contains("channel")) {
            json& figure = record["bands"][1]["gain_db"];
            char now[32];
            char was[32];
            std::snprintf(now, sizeof now, "%.6f", figure.get<double>());
            figure = std::round((figure.get<double>() - 0.2) * 1e6) / 1e6;
            std::snprintf(was, sizeof was, "%.6f", figure.get<double>());
            expected = std::string("signals/sp1_32k.raw codec/sp1_32k_mp3.raw channel 1, band 1 "
                                   "(4000-8000 Hz): "
                                   "baseline ") +
                       was + ", now " + now + ", difference +0.200000\n";
        }
        baseline += record.dump() + "\n";
    }
    write_file(dir.path / "baseline.jsonl", baseline);
    const split_run moved = run_split(
        dir.path, with({"check", "baseline.jsonl", "runs.jsonl", "--tolerance", "0.1"}, by_path));
    EXPECT_EQ(moved.status, 1);
    EXPECT_EQ(moved.out, expected +
                             "Pairs: 5, bands beyond the tolerance: 1, only in the baseline: 0, "
                             "only in the new records: 0\n");
}
