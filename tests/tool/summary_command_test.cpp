// lorvenk summary: the figures of runs grouped from their records, against a computation of
// the test's own; the records of every version; malformed records and command lines.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "across_runs/run_groups.h"
#include "record_lines.h"
#include "tool_run.h"

using namespace lorvenk::across_runs;

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

test_record tagged(const std::string& codec, std::vector<test_band> bands) {
    return test_record{
        "ref.raw", "proc.raw", std::move(bands), {{"codec", codec}}, record_form::later};
}

// The figures of one group, band and figure, worked out here in long double.
struct expected_figure {
    std::vector<double> values;
};

struct figure_key {
    std::string group; // "\x01" for the runs without the tag
    int band;
    std::string figure;
    bool operator<(const figure_key& o) const {
        return std::tie(group, band, figure) < std::tie(o.group, o.band, o.figure);
    }
};

void expect_summary_of(const json& object, const std::vector<double>& values) {
    const std::size_t n = values.size();
    ASSERT_EQ(object["runs"].get<std::size_t>(), n) << object.dump();
    if (n == 0) {
        for (const char* key : {"mean", "std", "min", "max"}) {
            EXPECT_TRUE(object[key].is_null()) << object.dump();
        }
        return;
    }
    long double sum = 0;
    double lo = values[0];
    double hi = values[0];
    for (double v : values) {
        sum += v;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    const long double mean = sum / static_cast<long double>(n);
    long double squares = 0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    const long double std = n > 1 ? std::sqrt(squares / static_cast<long double>(n - 1)) : 0;
    // Printed with 6 decimals: within half of the last digit.
    const double half_digit = 0.5e-6 + 1e-9;
    EXPECT_NEAR(object["mean"].get<double>(), static_cast<double>(mean), half_digit)
        << object.dump();
    EXPECT_NEAR(object["std"].get<double>(), static_cast<double>(std), half_digit) << object.dump();
    EXPECT_EQ(object["min"].get<double>(), lo) << object.dump();
    EXPECT_EQ(object["max"].get<double>(), hi) << object.dump();
}

// Every line of `text` as JSON.
std::vector<json> json_lines(const std::string& text) {
    std::vector<json> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        out.push_back(json::parse(line));
    }
    return out;
}

} // namespace

// Three runs of codec a (gains 1, 2, 4: mean 7/3, std sqrt(7/3)), one of them without a
// precise figure and a fourth with another band table; one run of codec b (std 0); one run
// of the first record form, without tags and further figures.
TEST(Summary, TableCsvAndJsonOfHandWorkedRecords) {
    const scratch_dir dir;
    const double none = std::nan("");
    write_file(
        dir.path / "s.jsonl",
        lines_of({tagged("a", {{0, 4000, 1.0, 1.5, none}}),
                  tagged("a", {{0, 4000, 2.0, none, none}}),
                  tagged("a", {{0, 4000, 4.0, 2.5, none}}),
                  tagged("a", default_bands({1.0, 2.0})),
                  tagged("b", {{0, 4000, -3.0, -3.0, -2.0}}),
                  {"r.raw", "p.raw", {{0, 4000, 0.5, none, none}}, {}, record_form::first}}));
    // Group a has two band tables: it is split in two, each part named after its table.
    const std::string left_out = "";

    const split_run table = run_split(dir.path, {"summary", "--by", "codec", "s.jsonl"});
    EXPECT_EQ(table.status, 0);
    EXPECT_EQ(table.err, left_out);
    EXPECT_EQ(
        table.out,
        R"(group                                        band  low_hz  high_hz  figure           runs       mean       std        min        max
a · bands up to 4000 Hz at 48 kHz (1 band)      0       0     4000  gain_db             3   2.333333  1.527525   1.000000   4.000000
a · bands up to 4000 Hz at 48 kHz (1 band)      0       0     4000  gain_db_precise     2   2.000000  0.707107   1.500000   2.500000
a · bands up to 4000 Hz at 48 kHz (1 band)      0       0     4000  gain_db_wide        0          -         -          -          -
a · bands up to 8000 Hz at 48 kHz (2 bands)     0       0     4000  gain_db             1   1.000000  0.000000   1.000000   1.000000
a · bands up to 8000 Hz at 48 kHz (2 bands)     0       0     4000  gain_db_precise     1   0.999997  0.000000   0.999997   0.999997
a · bands up to 8000 Hz at 48 kHz (2 bands)     0       0     4000  gain_db_wide        1   1.250000  0.000000   1.250000   1.250000
a · bands up to 8000 Hz at 48 kHz (2 bands)     1    4000     8000  gain_db             1   2.000000  0.000000   2.000000   2.000000
a · bands up to 8000 Hz at 48 kHz (2 bands)     1    4000     8000  gain_db_precise     1   1.999997  0.000000   1.999997   1.999997
a · bands up to 8000 Hz at 48 kHz (2 bands)     1    4000     8000  gain_db_wide        1   2.250000  0.000000   2.250000   2.250000
b                                               0       0     4000  gain_db             1  -3.000000  0.000000  -3.000000  -3.000000
b                                               0       0     4000  gain_db_precise     1  -3.000000  0.000000  -3.000000  -3.000000
b                                               0       0     4000  gain_db_wide        1  -2.000000  0.000000  -2.000000  -2.000000
-                                               0       0     4000  gain_db             1   0.500000  0.000000   0.500000   0.500000
)");

    const split_run csv = run_split(dir.path, {"summary", "s.jsonl", "--csv", "--by=codec"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_EQ(csv.err, left_out);
    EXPECT_EQ(csv.out,
              "group,band,low_hz,high_hz,figure,runs,mean,std,min,max\n"
              "a \xC2\xB7 bands up to 4000 Hz at 48 kHz (1 "
              "band),0,0,4000,gain_db,3,2.333333,1.527525,1.000000,4.000000\n"
              "a \xC2\xB7 bands up to 4000 Hz at 48 kHz (1 "
              "band),0,0,4000,gain_db_precise,2,2.000000,0.707107,1.500000,2.500000\n"
              "a \xC2\xB7 bands up to 4000 Hz at 48 kHz (1 band),0,0,4000,gain_db_wide,0,,,,\n"
              "a \xC2\xB7 bands up to 8000 Hz at 48 kHz (2 "
              "bands),0,0,4000,gain_db,1,1.000000,0.000000,1.000000,1.000000\n"
              "a \xC2\xB7 bands up to 8000 Hz at 48 kHz (2 "
              "bands),0,0,4000,gain_db_precise,1,0.999997,0.000000,0.999997,0.999997\n"
              "a \xC2\xB7 bands up to 8000 Hz at 48 kHz (2 "
              "bands),0,0,4000,gain_db_wide,1,1.250000,0.000000,1.250000,1.250000\n"
              "a \xC2\xB7 bands up to 8000 Hz at 48 kHz (2 "
              "bands),1,4000,8000,gain_db,1,2.000000,0.000000,2.000000,2.000000\n"
              "a \xC2\xB7 bands up to 8000 Hz at 48 kHz (2 "
              "bands),1,4000,8000,gain_db_precise,1,1.999997,0.000000,1.999997,1.999997\n"
              "a \xC2\xB7 bands up to 8000 Hz at 48 kHz (2 "
              "bands),1,4000,8000,gain_db_wide,1,2.250000,0.000000,2.250000,2.250000\n"
              "b,0,0,4000,gain_db,1,-3.000000,0.000000,-3.000000,-3.000000\n"
              "b,0,0,4000,gain_db_precise,1,-3.000000,0.000000,-3.000000,-3.000000\n"
              "b,0,0,4000,gain_db_wide,1,-2.000000,0.000000,-2.000000,-2.000000\n"
              ",0,0,4000,gain_db,1,0.500000,0.000000,0.500000,0.500000\n");

    const split_run lines = run_split(dir.path, {"summary", "--json", "--by", "codec", "s.jsonl"});
    EXPECT_EQ(lines.status, 0);
    const std::vector<json> objects = json_lines(lines.out);
    ASSERT_EQ(objects.size(), 13u);
    EXPECT_EQ(lines.out.substr(0, lines.out.find('\n') + 1),
              "{\"group\":\"a \xC2\xB7 bands up to 4000 Hz at 48 kHz (1 "
              "band)\",\"band\":0,\"low_hz\":0,\"high_hz\":4000,\"figure\":\"gain_db\","
              "\"runs\":3,\"mean\":2.333333,\"std\":1.527525,\"min\":1.000000,\"max\":4.000000}\n");
    EXPECT_TRUE(objects[2]["mean"].is_null());
    EXPECT_TRUE(objects[12]["group"].is_null());

    // Without --by, one group of all, split by band table.
    const split_run all = run_split(dir.path, {"summary", "--json", "s.jsonl"});
    EXPECT_EQ(all.err, "");
    EXPECT_EQ(json_lines(all.out).at(0)["group"],
              "all \xC2\xB7 bands up to 4000 Hz at 48 kHz (1 band)");
    expect_summary_of(json_lines(all.out).at(0), {1, 2, 4, -3, 0.5});
}

// A mean that rounds to zero shows no sign: runs of -0.000001, 0 and 0 dB have a mean of
// -3.3e-7 dB, which is no fall.
TEST(Summary, AMeanThatRoundsToZeroHasNoMinusSign) {
    const scratch_dir dir;
    const double none = std::nan("");
    write_file(dir.path / "s.jsonl", lines_of({tagged("a", {{0, 4000, -0.000001, none, none}}),
                                               tagged("a", {{0, 4000, 0.0, none, none}}),
                                               tagged("a", {{0, 4000, 0.0, none, none}})}));
    const split_run csv = run_split(dir.path, {"summary", "--csv", "s.jsonl"});
    EXPECT_EQ(csv.status, 0);
    EXPECT_NE(csv.out.find(",gain_db,3,0.000000,0.000001,-0.000001,0.000000\n"), std::string::npos)
        << csv.out;
    const split_run lines = run_split(dir.path, {"summary", "--json", "s.jsonl"});
    EXPECT_NE(lines.out.find("\"mean\":0.000000,"), std::string::npos) << lines.out;
}

// Random records of every form in three tagged groups and one without the tag, some with
// a band table of their own: each group's, band's and figure's summary against the test's
// own computation over the runs that have the figure.
TEST(Summary, RandomRecordsOfEveryFormAgainstAnIndependentComputation) {
    const scratch_dir dir;
    std::mt19937 rng(28);
    std::uniform_real_distribution<double> gain(-30.0, 10.0);
    std::uniform_int_distribution<int> pick(0, 99);
    const record_form forms[] = {record_form::first, record_form::precise, record_form::channel,
                                 record_form::delay, record_form::current, record_form::later};
    const std::string groups[] = {"x", "y", "z", ""}; // "": without the tag
    std::map<figure_key, expected_figure> by_table;
    std::map<std::string, std::set<bool>> tables; // by group: odd tables, usual ones
    std::string records[2];                       // two files, read in order
    for (int i = 0; i < 160; ++i) {
        const std::string group = groups[pick(rng) % 4];
        const bool odd_table = pick(rng) < 8;
        test_record r{
            std::string("r") + std::to_string(i) + ".raw", "p.raw", {}, {}, forms[pick(rng) % 6]};
        if (!group.empty()) {
            r.form = record_form::later;
            r.tags = {{"sentence", std::to_string(i)}, {"codec", group}};
        }
        std::vector<double> gains;
        for (int b = 0; b < (odd_table ? 2 : 4); ++b) {
            gains.push_back(std::round(gain(rng) * 1e6) / 1e6); // as written, 6 decimals
        }
        r.bands = default_bands(gains);
        for (test_band& band : r.bands) {
            band.precise = pick(rng) < 10 ? std::nan("") : std::round(gain(rng) * 1e6) / 1e6;
            band.wide = pick(rng) < 10 ? std::nan("") : std::round(gain(rng) * 1e6) / 1e6;
        }
        records[i % 2] += record_line(r);
        const bool has_precise = r.form != record_form::first && r.form != record_form::delay;
        const std::string name = group + (odd_table ? "\x02" : "\x03"); // named below
        tables[group].insert(odd_table);
        for (int b = 0; b < (odd_table ? 2 : 4); ++b) {
            const test_band& band = r.bands[static_cast<std::size_t>(b)];
            by_table[{name, b, "gain_db"}].values.push_back(band.gain_db);
            if (has_precise) {
                auto& e = by_table[{name, b, "gain_db_precise"}];
                if (!std::isnan(band.precise)) {
                    e.values.push_back(band.precise);
                }
            }
            if (r.form == record_form::later) {
                auto& e = by_table[{name, b, "gain_db_wide"}];
                if (!std::isnan(band.wide)) {
                    e.values.push_back(band.wide);
                }
            }
        }
    }
    write_file(dir.path / "a.jsonl", records[0]);
    write_file(dir.path / "b.jsonl", records[1]);
    // A group with both tables is split in two, each part named after its table; no run is
    // left out.
    std::map<figure_key, expected_figure> expected;
    for (const auto& [key, figure] : by_table) {
        const std::string group = key.group.substr(0, key.group.size() - 1);
        const bool odd = key.group.back() == '\x02';
        std::string name = group.empty() ? "\x01" : group;
        if (tables[group].size() == 2) {
            name = (group.empty() ? "-" : group) +
                   (odd ? " \xC2\xB7 bands up to 8000 Hz at 48 kHz (2 bands)"
                        : " \xC2\xB7 bands up to 20000 Hz at 48 kHz (4 bands)");
        }
        expected[{name, key.band, key.figure}] = figure;
    }

    const split_run run =
        run_split(dir.path, {"summary", "--by", "codec", "--json", "a.jsonl", "b.jsonl"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::map<figure_key, json> printed;
    for (const json& o : json_lines(run.out)) {
        const figure_key key{o["group"].is_null() ? "\x01" : o["group"].get<std::string>(),
                             o["band"].get<int>(), o["figure"].get<std::string>()};
        EXPECT_TRUE(printed.emplace(key, o).second) << o.dump();
    }
    ASSERT_EQ(printed.size(), expected.size());
    for (const auto& [key, figure] : expected) {
        ASSERT_EQ(printed.count(key), 1u) << key.group << " " << key.band << " " << key.figure;
        expect_summary_of(printed[key], figure.values);
    }

    // The CSV carries the same figures, line for line.
    const split_run csv =
        run_split(dir.path, {"summary", "--by", "codec", "--csv", "a.jsonl", "b.jsonl"});
    std::istringstream rows(csv.out);
    std::string row;
    std::getline(rows, row);
    for (const json& o : json_lines(run.out)) {
        ASSERT_TRUE(std::getline(rows, row));
        std::string cells = o["group"].is_null() ? "" : o["group"].get<std::string>();
        for (const char* key :
             {"band", "low_hz", "high_hz", "figure", "runs", "mean", "std", "min", "max"}) {
            cells += ",";
            if (o[key].is_string()) {
                cells += o[key].get<std::string>();
            } else if (!o[key].is_null()) {
                char text[32];
                std::snprintf(text, sizeof text, o[key].is_number_integer() ? "%.0f" : "%.6f",
                              o[key].get<double>());
                cells += text;
            }
        }
        EXPECT_EQ(row, cells);
    }
}

TEST(Summary, FolderOfTheProcessedFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/x.raw", "a/b"}, {"x.raw", "."}, {"/x.raw", "/"}, {"a//x.raw", "a"},
        {"./x.raw", "."},     {"a/b/", "a"},  {"/", "/"},
    };
    for (const auto& [path, folder] : cases) {
        EXPECT_EQ(folder_of(path), folder) << path;
    }
}

// Records from standard input, grouped by the folder of their processed files.
TEST(Summary, ByProcessedFolderFromStandardInput) {
    const scratch_dir dir;
    write_file(
        dir.path / "in.jsonl",
        std::string("\n") +
            record_line({"r.raw", "codec1/p.raw", default_bands({1.0}), {}, record_form::current}) +
            record_line({"r.raw", "codec2/p.raw", default_bands({3.0}), {}, record_form::current}) +
            "  \r\n" +
            record_line({"s.raw", "codec1/q.raw", default_bands({2.0}), {}, record_form::current}));
    const split_run run =
        run_split(dir.path, {"summary", "--by", "processed-folder", "--csv", "-"}, "in.jsonl");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "group,band,low_hz,high_hz,figure,runs,mean,std,min,max\n"
                       "codec1,0,0,4000,gain_db,2,1.500000,0.707107,1.000000,2.000000\n"
                       "codec1,0,0,4000,gain_db_precise,2,1.499997,0.707107,0.999997,1.999997\n"
                       "codec2,0,0,4000,gain_db,1,3.000000,0.000000,3.000000,3.000000\n"
                       "codec2,0,0,4000,gain_db_precise,1,2.999997,0.000000,2.999997,2.999997\n");
}

// A malformed line anywhere stops the summary with its file and line, status 1 and nothing on
// standard output, not even the figures of the files before it.
TEST(Summary, MalformedRecordsAreNamedByFileAndLine) {
    const scratch_dir dir;
    const std::string good =
        record_line({"r.raw", "p.raw", default_bands({1.0, 2.0}), {}, record_form::current});
    write_file(dir.path / "good.jsonl", good);
    const std::pair<std::string, std::string> cases[] = {
        {"{\"reference\":\"r.raw\",", "not JSON (at byte 22)"},
        {"[1,2]", "not a JSON object"},
        {"{\"processed\":\"p.raw\",\"bands\":[]}", "no file name in \"reference\""},
        {"{\"reference\":\"r\",\"processed\":7,\"bands\":[]}", "no file name in \"processed\""},
        {"{\"reference\":\"r\",\"processed\":\"p\"}", "no \"bands\" list"},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"bands\":{}}", "no \"bands\" list"},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"bands\":[{\"band\":0,\"low_hz\":0,"
         "\"high_hz\":4000}]}",
         "band 0 of \"bands\" has no \"gain_db\""},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"bands\":[{\"band\":0,\"low_hz\":0,"
         "\"high_hz\":4000,\"gain_db\":\"1\"}]}",
         "band 0 of \"bands\" has no \"gain_db\""},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"bands\":[{\"band\":0,\"low_hz\":0,"
         "\"high_hz\":4000,\"gain_db\":1,\"gain_db_wide\":true}]}",
         "band 0 of \"bands\" has a \"gain_db_wide\" that is not a number"},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"bands\":[{\"band\":-1,\"low_hz\":0,"
         "\"high_hz\":4000,\"gain_db\":1}]}",
         "band 0 of \"bands\" has no band number"},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"bands\":[{\"band\":0,\"high_hz\":4000,"
         "\"gain_db\":1}]}",
         "band 0 of \"bands\" has no edges in \"low_hz\" and \"high_hz\""},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"tags\":[],\"bands\":[]}",
         "\"tags\" is not an object"},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"tags\":{\"k\\n\":1},\"bands\":[]}",
         "tag \"k\\x0a\" is not text"},
        {"{\"reference\":\"r\\u0000\",\"processed\":\"p\",\"bands\":[]}",
         "no file name in \"reference\""},
        {"{\"reference\":\"r\",\"processed\":\"p\",\"bands\":[],\"x\":1e999}",
         "not JSON (a number out of range)"},
    };
    for (const auto& [line, reason] : cases) {
        write_file(dir.path / "bad.jsonl", good + line + "\n" + good);
        const split_run run = run_split(dir.path, {"summary", "good.jsonl", "bad.jsonl"});
        EXPECT_EQ(run.status, 1) << line;
        EXPECT_EQ(run.out, "") << line;
        EXPECT_EQ(run.err, "Malformed record in bad.jsonl, line 2: " + reason + " !!\n") << line;
    }
    const split_run missing = run_split(dir.path, {"summary", "good.jsonl", "none.jsonl"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "");
    EXPECT_EQ(missing.err, "Error opening records file: none.jsonl !!\n");

    write_file(dir.path / "in.jsonl", "{}\n");
    const split_run piped = run_split(dir.path, {"summary", "-"}, "in.jsonl");
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "Malformed record in standard input, line 1: no file name in "
                         "\"reference\" !!\n");
}

// Figures far beyond the printed width, each the one run of its group: each is written
// whole, so its mean, minimum and maximum read back as the very number of the record, in
// JSON Lines, CSV and the table alike.
TEST(Summary, HugeFiguresAreWrittenWhole) {
    const scratch_dir dir;
    const double huge[] = {1e300, -1e300, 1.7976931348623157e308, -1.2345678901234568e29};
    std::string records;
    for (std::size_t i = 0; i < std::size(huge); ++i) {
        std::string line = record_line({"r.raw",
                                        "p.raw",
                                        {{0, 4000, 1.0, NAN, NAN}},
                                        {{"k", std::to_string(i)}},
                                        record_form::later});
        char number[64];
        std::snprintf(number, sizeof number, "%.17g", huge[i]);
        replace_all(line, "\"gain_db\":1.000000", std::string("\"gain_db\":") + number);
        records += line;
    }
    write_file(dir.path / "r.jsonl", records);
    const split_run json_run = run_split(dir.path, {"summary", "--by", "k", "--json", "r.jsonl"});
    ASSERT_EQ(json_run.status, 0) << json_run.err;
    const std::vector<json> objects = json_lines(json_run.out);
    ASSERT_EQ(objects.size(), 3 * std::size(huge)) << json_run.out; // and two figures of none
    for (const json& o : objects) {
        if (o["figure"] != "gain_db") {
            continue;
        }
        const double v = huge[std::stoul(o["group"].get<std::string>())];
        EXPECT_EQ(o["mean"].get<double>(), v);
        EXPECT_EQ(o["min"].get<double>(), v);
        EXPECT_EQ(o["max"].get<double>(), v);
    }
    for (const bool csv : {true, false}) {
        const split_run run = run_split(
            dir.path, csv ? std::vector<std::string>{"summary", "--by", "k", "--csv", "r.jsonl"}
                          : std::vector<std::string>{"summary", "--by", "k", "r.jsonl"});
        ASSERT_EQ(run.status, 0) << run.err;
        for (const double v : huge) {
            char text[400];
            std::snprintf(text, sizeof text, "%.6f", v);
            const std::size_t at = run.out.find(text);
            ASSERT_NE(at, std::string::npos) << text;
            EXPECT_EQ(std::strtod(run.out.c_str() + at, nullptr), v);
        }
    }
}

// A malformed command line: its message and the help text on standard error, status 2.
TEST(Summary, MalformedCommandLinesAndHelp) {
    const scratch_dir dir;
    write_file(dir.path / "r.jsonl", "");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"summary"}, "No records file given.\n"},
        {{"summary", "--by"}, "--by needs a value\n"},
        {{"summary", "--by", "a b", "r.jsonl"},
         "Incorrect group specified: --by takes a tag name (letters, digits, _ and -) or "
         "processed-folder.\n"},
        {{"summary", "--by=", "r.jsonl"},
         "Incorrect group specified: --by takes a tag name (letters, digits, _ and -) or "
         "processed-folder.\n"},
        {{"summary", "--csv", "--json", "r.jsonl"}, "Only one of --csv and --json may be given.\n"},
        {{"summary", "--csv=1", "r.jsonl"}, "--csv takes no value\n"},
        {{"summary", "-q", "r.jsonl"}, "Unknown option: -q\n"},
        {{"summary", "-", "r.jsonl", "-"}, "Only one records file may be \"-\".\n"},
    };
    const split_run help = run_split(dir.path, {"summary", "r.jsonl", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("Usage: lorvenk summary [--by KEY|processed-folder]... [--csv|--json] "
                             "RECORDS...\n",
                             0),
              0u);
    for (const auto& [args, message] : cases) {
        const split_run run = run_split(dir.path, args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.out, "") << message;
        EXPECT_EQ(run.err, message + "\n" + help.out) << message;
    }
    // Only the first word selects the command; any other stays the measurement's usage fault.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"summaries", "r.jsonl"}, {"Summary", "r.jsonl"}}) {
        const split_run run = run_split(dir.path, args);
        EXPECT_EQ(run.status, 2) << args[0];
        EXPECT_EQ(run.out.rfind(BANNER, 0), 0u) << args[0];
        EXPECT_NE(run.out.find(USAGE), std::string::npos) << args[0];
    }
    // A file named like an option, after "--"; an empty file gives the header alone.
    write_file(dir.path / "--csv", "");
    const split_run ended = run_split(dir.path, {"summary", "--csv", "--", "--csv"});
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.out, "group,band,low_hz,high_hz,figure,runs,mean,std,min,max\n");
}
