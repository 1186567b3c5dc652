// --tag on a run: the entry's line, the CSV cell and the JSON object against the same run
// without tags; malformed and repeated tags; summary and check grouping and pairing the
// built tool's own tagged records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "csv_cells.h"
#include "tool_run.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

std::vector<std::string> run_of(const std::string& reference, const std::string& processed) {
    return {"-i", reference, "-o", processed, "-t", "r.txt", "-r", "16000"};
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

void link_signals(const fs::path& dir) {
    fs::create_directory_symlink(golden_dir() / "signals", dir / "signals");
}

} // namespace

// The same run with and without tags: the entry gains one line after the command line, the
// CSV row its last cell, the JSON record its "tags" object before "bands"; the console and
// everything else stay as they are.
TEST(RunTags, EntryAndRecordsHoldThemInTheOrderGiven) {
    const scratch_dir dir;
    link_signals(dir.path);
    const std::vector<std::string> plain =
        with(run_of("signals/sp1_16k.raw", "signals/sp1_16k_lp3400.raw"),
             {"-c", "r.csv", "-j", "r.jsonl"});
    const std::vector<std::string> tagged =
        with(plain, {"--tag", "codec=opus", "--tag=note=a;b\\c, \"q\" \x01", "--tag",
                     "empty=", "--tag", "k-2_X=x=y"});

    const results_run without = run_for_results(dir.path, plain);
    ASSERT_EQ(without.status, 0) << without.console;
    const std::string csv_without = read_file(dir.path / "r.csv");
    const std::string json_without = read_file(dir.path / "r.jsonl");
    fs::remove(dir.path / "r.csv");
    fs::remove(dir.path / "r.jsonl");
    const results_run with_tags = run_for_results(dir.path, tagged);
    ASSERT_EQ(with_tags.status, 0) << with_tags.console;

    EXPECT_EQ(with_tags.console, without.console);
    // After the command line, its tags escaped as its words are, a value with a space or a
    // quote in double quotes.
    EXPECT_EQ(after_first_line(with_tags.results),
              "Tags: codec=opus note=\"a;b\\\\c, \\\"q\\\" \\001\" empty= k-2_X=x=y\n" +
                  after_first_line(without.results));

    const std::vector<std::string> rows_without = lines_of(csv_without);
    const std::vector<std::string> rows = lines_of(read_file(dir.path / "r.csv"));
    ASSERT_EQ(rows.size(), rows_without.size());
    EXPECT_EQ(rows[0] + "\n", CSV_COLUMNS);
    // Every cell as without tags but the tags' cell, quoted as CSV quotes it.
    const csv_table tagged_csv = read_csv(read_file(dir.path / "r.csv"));
    const csv_table plain_csv = read_csv(csv_without);
    ASSERT_EQ(tagged_csv.rows.size(), plain_csv.rows.size());
    for (std::size_t i = 0; i < tagged_csv.rows.size(); ++i) {
        for (const std::string& column : tagged_csv.columns) {
            EXPECT_EQ(tagged_csv.cell(i, column),
                      column == "tags" ? "codec=opus;note=a\\;b\\\\c, \"q\" \x01;empty=;k-2_X=x=y"
                                       : plain_csv.cell(i, column))
                << column;
        }
        EXPECT_NE(rows[i + 1].find(",\"codec=opus;note=a\\;b\\\\c, \"\"q\"\" \x01;empty=;"
                                   "k-2_X=x=y\","),
                  std::string::npos);
    }

    const std::string line = read_file(dir.path / "r.jsonl");
    const std::size_t bands = json_without.find(",\"bands\":");
    ASSERT_NE(bands, std::string::npos);
    EXPECT_EQ(line, json_without.substr(0, bands) +
                        ",\"tags\":{\"codec\":\"opus\",\"note\":\"a;b\\\\c, \\\"q\\\" \\u0001\","
                        "\"empty\":\"\",\"k-2_X\":\"x=y\"}" +
                        json_without.substr(bands));
    const json record = json::parse(line);
    EXPECT_EQ(
        record["tags"].dump(),
        json({{"codec", "opus"}, {"note", "a;b\\c, \"q\" \x01"}, {"empty", ""}, {"k-2_X", "x=y"}})
            .dump());
    // One tag whose value reads like two stays one.
    const results_run spaced = run_for_results(dir.path, with(plain, {"--tag", "a=x b=y"}));
    ASSERT_EQ(spaced.status, 0) << spaced.console;
    EXPECT_EQ(after_first_line(spaced.results),
              "Tags: a=\"x b=y\"\n" + after_first_line(without.results));
}

// A tag that is not KEY=VALUE, a key of other characters, a value over two lines, or a key
// given twice: the message, the usage text, status 2, and nothing appended.
TEST(RunTags, MalformedOrRepeatedTagsAreRefused) {
    const scratch_dir dir;
    link_signals(dir.path);
    const std::string malformed = "Incorrect tag specified: --tag takes KEY=VALUE, a KEY of "
                                  "letters, digits, _ and -, a VALUE without a newline.\n\n";
    const struct {
        std::vector<std::string> tags;
        std::string message;
    } cases[] = {
        {{"--tag", "codec"}, malformed},
        {{"--tag", "=opus"}, malformed},
        {{"--tag", "co dec=opus"}, malformed},
        {{"--tag", "codec.name=opus"}, malformed},
        {{"--tag", "c\xc3\xb6"
                   "dec=opus"},
         malformed},
        {{"--tag", "note=two\nlines"}, malformed},
        {{"--tag", "codec=opus", "--tag", "take=1", "--tag", "codec=amr"},
         "Tag codec given more than once.\n\n"},
        {{"--tag", "codec=opus", "--tag", "codec=opus"}, "Tag codec given more than once.\n\n"},
    };
    for (const auto& c : cases) {
        // The tags first, before the options that the console echoes.
        const std::vector<std::string> args =
            with(with(c.tags, run_of("signals/sp1_16k.raw", "signals/sp1_16k_lp3400.raw")),
                 {"-j", "r.jsonl"});
        const results_run run = run_for_results(dir.path, args);
        EXPECT_EQ(run.status, 2) << c.tags.back();
        EXPECT_EQ(run.console, BANNER + c.message + USAGE) << c.tags.back();
        EXPECT_EQ(run.results, "") << c.tags.back();
        EXPECT_EQ(read_file(dir.path / "r.jsonl"), "") << c.tags.back();
    }
}

// Tagged runs of the built tool: summary --by a tag gives each group the figures of its own
// records; check pairs records by their tags whatever the files were called, and finds
// exactly the bands of the one pair whose processing changed.
TEST(RunTags, SummaryAndCheckGroupAndPairTheToolsTaggedRecords) {
    const scratch_dir dir;
    link_signals(dir.path);
    fs::create_directory_symlink(golden_dir() / "signals", dir.path / "renamed");
    struct tagged_run {
        std::string reference;
        std::string processed;
        std::string codec;
        std::string sentence;
    };
    const std::vector<tagged_run> runs = {
        {"sp1_16k.raw", "sp1_16k_lp3400.raw", "lowpass", "sp1"},
        {"sp1_16k.raw", "sp1_16k_x2.raw", "gain", "sp1"},
        {"sp2_16k.raw", "sp2_16k_gain-6.raw", "gain", "sp2"},
    };
    const auto write_runs = [&](const std::string& folder, const std::string& records,
                                const std::string& changed_codec) {
        for (const tagged_run& r : runs) {
            // The lowpass run of the new records is the gain run's processing under its tags.
            const std::string processed =
                r.codec == changed_codec ? std::string("sp1_16k_x2.raw") : r.processed;
            const results_run done = run_for_results(
                dir.path, with(run_of(folder + "/" + r.reference, folder + "/" + processed),
                               {"-q", "-j", records, "--tag", "codec=" + r.codec, "--tag",
                                "sentence=" + r.sentence}));
            ASSERT_EQ(done.status, 0) << done.console;
        }
    };
    write_runs("signals", "base.jsonl", "");
    write_runs("renamed", "same.jsonl", "");
    write_runs("renamed", "moved.jsonl", "lowpass");

    std::vector<json> base;
    for (const std::string& line : lines_of(read_file(dir.path / "base.jsonl"))) {
        base.push_back(json::parse(line));
    }
    ASSERT_EQ(base.size(), runs.size());

    const split_run summary =
        run_split(dir.path, {"summary", "--by", "codec", "--json", "base.jsonl"});
    ASSERT_EQ(summary.status, 0) << summary.err;
    EXPECT_EQ(summary.err, "");
    std::set<std::string> groups;
    for (const std::string& line : lines_of(summary.out)) {
        const json o = json::parse(line);
        const std::string group = o["group"];
        groups.insert(group);
        std::vector<double> values;
        for (const json& record : base) {
            if (record["tags"]["codec"] == group) {
                values.push_back(
                    record["bands"][o["band"].get<std::size_t>()][o["figure"].get<std::string>()]);
            }
        }
        double mean = 0;
        for (double v : values) {
            mean += v / static_cast<double>(values.size());
        }
        EXPECT_EQ(o["runs"].get<std::size_t>(), values.size()) << line;
        EXPECT_NEAR(o["mean"].get<double>(), mean, 0.5e-6 + 1e-9) << line;
    }
    EXPECT_EQ(groups, (std::set<std::string>{"gain", "lowpass"}));

    const std::vector<std::string> by_tags = {"--tolerance", "0.1", "--key", "tags:codec,sentence"};
    const split_run same =
        run_split(dir.path, with({"check", "base.jsonl", "same.jsonl"}, by_tags));
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "Pairs: 3, bands beyond the tolerance: 0, only in the baseline: 0, only in "
                        "the new records: 0\n");
    const split_run by_names =
        run_split(dir.path, {"check", "base.jsonl", "same.jsonl", "--tolerance", "0.1"});
    EXPECT_EQ(by_names.status, 1);

    // The lines expected of the changed pair, from both records.
    const json& was = base[0];
    const json now = json::parse(lines_of(read_file(dir.path / "moved.jsonl"))[0]);
    std::string expected;
    int beyond = 0;
    for (std::size_t b = 0; b < was["bands"].size(); ++b) {
        const double before = was["bands"][b]["gain_db"];
        const double after = now["bands"][b]["gain_db"];
        const double difference = std::round((after - before) * 1e6) / 1e6;
        if (std::fabs(difference) > 0.1) {
            char line[200];
            std::snprintf(line, sizeof line,
                          "codec=lowpass sentence=sp1, band %zu (%.9g-%.9g Hz): baseline %.6f, "
                          "now %.6f, difference %+.6f\n",
                          b, was["bands"][b]["low_hz"].get<double>(),
                          was["bands"][b]["high_hz"].get<double>(), before, after, difference);
            expected += line;
            ++beyond;
        }
    }
    ASSERT_GT(beyond, 0);
    const split_run moved =
        run_split(dir.path, with({"check", "base.jsonl", "moved.jsonl"}, by_tags));
    EXPECT_EQ(moved.status, 1);
    EXPECT_EQ(moved.out, expected +
                             "Pairs: 3, bands beyond the tolerance: " + std::to_string(beyond) +
                             ", only in the baseline: 0, only in the new records: 0\n");
}
