// check --level groups on records written in the test: the mean paired difference of every
// group and band with its t interval against the test's own computation, its text, JSON and
// JUnit; infinities in every JSON written; outputs that would replace an input, however named,
// refused with nothing replaced.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "record_lines.h"
#include "tool_run.h"

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// Five clips in folders A/ and B/; B moved band 1 by +0.4 dB plus a spread of +-0.05.
std::vector<test_record> version(const char* folder, bool moved) {
    std::vector<test_record> out;
    for (int clip = 0; clip < 5; ++clip) {
        const std::string name = std::string("c").append(std::to_string(clip)).append(".raw");
        std::vector<double> gains = {-1.0 - clip, -2.0, -3.0 + 0.25 * clip, -4.0};
        if (moved) {
            gains[1] += 0.4 + 0.05 * (clip - 2);
            gains[2] += 0.01;
        }
        out.push_back({std::string("ref/").append(name),
                       std::string(folder).append("/").append(name),
                       default_bands(gains),
                       {{"version", folder}, {"clip", name}},
                       record_form::later});
    }
    return out;
}

std::vector<json> json_lines(const std::string& text) {
    std::vector<json> out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        out.push_back(json::parse(text.substr(start, end - start))); // throws on a bare -inf
        start = end + 1;
    }
    return out;
}

bool have_python() {
    return std::system("python3 -c 'import xml.etree' >/dev/null 2>&1") == 0;
}

} // namespace

// The mean of the differences and the 95 % interval, t(0.975, 4) = 2.776445105 for five
// pairs, as the test computes them; the band moved beyond the tolerance fails, the others pass.
TEST(GroupCheck, MeanDifferencePerBandWithItsInterval) {
    const scratch_dir dir;
    write_file(dir.path / "a.jsonl", lines_of(version("A", false)));
    write_file(dir.path / "b.jsonl", lines_of(version("B", true)));
    const split_run text = run_split(
        dir.path, {"check", "a.jsonl", "b.jsonl", "--level", "groups", "--tolerance", "0.3"});
    EXPECT_EQ(text.status, 1);
    EXPECT_EQ(text.err, "");
    // Band 1: differences 0.3, 0.35, 0.4, 0.45, 0.5; s = sqrt(0.025 / 4).
    const double half = 2.776445105 * std::sqrt(0.025 / 4.0) / std::sqrt(5.0);
    char band1[256];
    std::snprintf(band1, sizeof band1,
                  "all, band 1 (4000-8000 Hz): n 5, mean difference +0.400000, 95 %% interval "
                  "[+%.6f, +%.6f], tolerance 0.300000, fail\n",
                  0.4 - half, 0.4 + half);
    EXPECT_EQ(text.out, "all, band 0 (0-4000 Hz): n 5, mean difference +0.000000, 95 % interval "
                        "[+0.000000, +0.000000], tolerance 0.300000, pass\n" +
                            std::string(band1) +
                            "all, band 2 (8000-16000 Hz): n 5, mean difference +0.010000, 95 % "
                            "interval [+0.010000, +0.010000], tolerance 0.300000, pass\n"
                            "all, band 3 (16000-20000 Hz): n 5, mean difference +0.000000, 95 % "
                            "interval [+0.000000, +0.000000], tolerance 0.300000, pass\n"
                            "Groups: 1, bands beyond the tolerance: 1, pairs: 5, only in the "
                            "baseline: 0, only in the new records: 0\n");

    // Per band tolerances as in the per-run check: band 1 allowed 0.5 passes.
    const split_run wider = run_split(dir.path, {"check", "a.jsonl", "b.jsonl", "--level", "groups",
                                                 "--tolerance", "0.3,0.5,0.3", "--json"});
    EXPECT_EQ(wider.status, 0);
    const std::vector<json> objects = json_lines(wider.out);
    ASSERT_EQ(objects.size(), 4u);
    std::vector<std::string> keys;
    for (auto it = objects[1].begin(); it != objects[1].end(); ++it) {
        keys.push_back(it.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"group", "band", "low_hz", "high_hz", "figure", "n",
                                              "mean_difference", "ci_low", "ci_high", "tolerance",
                                              "passed"}));
    EXPECT_EQ(objects[1]["group"], "all");
    EXPECT_EQ(objects[1]["n"], 5);
    EXPECT_NEAR(objects[1]["ci_low"].get<double>(), 0.4 - half, 0.5e-6);
    EXPECT_EQ(objects[1]["tolerance"], 0.5);
    EXPECT_EQ(objects[1]["passed"], true);
    EXPECT_EQ(objects[3]["tolerance"], 0.3);

    // The same figures whatever the order of the records.
    std::vector<test_record> reversed = version("B", true);
    std::reverse(reversed.begin(), reversed.end());
    write_file(dir.path / "b-reversed.jsonl", lines_of(reversed));
    EXPECT_EQ(run_split(dir.path, {"check", "a.jsonl", "b-reversed.jsonl", "--level", "groups",
                                   "--tolerance", "0.3,0.5,0.3", "--json"})
                  .out,
              wider.out);

    // --by and its combinations, on the new records' tags.
    const split_run by_clip =
        run_split(dir.path, {"check", "a.jsonl", "b.jsonl", "--level", "groups", "--tolerance",
                             "0.3", "--by", "version", "--by", "clip", "--json"});
    const std::vector<json> by_clip_objects = json_lines(by_clip.out);
    ASSERT_EQ(by_clip_objects.size(), 5u * 4);
    EXPECT_EQ(by_clip_objects[0]["group"], "B \xC2\xB7 c0.raw");
    EXPECT_EQ(by_clip_objects[0]["n"], 1);
    EXPECT_TRUE(by_clip_objects[0]["ci_low"].is_null()); // no interval of one pair
}

// JUnit of the group check: one testcase per group and band, classname the group, one
// failure at most; of the per-run check, one per pair and band.
TEST(GroupCheck, JUnitHasATestcasePerGroupAndBand) {
    if (!have_python()) {
        GTEST_SKIP() << "python3 is not present: the JUnit file was not parsed back";
    }
    const scratch_dir dir;
    write_file(dir.path / "a.jsonl", lines_of(version("A", false)));
    write_file(dir.path / "b.jsonl", lines_of(version("B", true)));
    ASSERT_EQ(run_split(dir.path, {"check", "a.jsonl", "b.jsonl", "--level", "groups",
                                   "--tolerance", "0.3", "--junit", "g.xml"})
                  .status,
              1);
    const std::string listing_command = "cd '" + dir.path.string() +
                                        "' && python3 '" LORVENK_TESTS_DIR
                                        "/tool/junit_check.py' g.xml > g.txt";
    ASSERT_EQ(std::system(listing_command.c_str()), 0) << read_file(dir.path / "g.txt");
    const std::string listing = read_file(dir.path / "g.txt");
    EXPECT_EQ(listing.substr(0, listing.find("\n  failure")),
              "testcase all band 0 (0-4000 Hz)\ntestcase all band 1 (4000-8000 Hz)");
    EXPECT_NE(listing.find("  failure beyond tolerance: mean difference +0.400000 beyond the "
                           "tolerance 0.300000 | n 5, mean difference +0.400000, 95 % interval"),
              std::string::npos);
    EXPECT_NE(listing.find("\ntestcase all band 3 (16000-20000 Hz)\n"), std::string::npos);
}

// Infinities: equal ones are no difference, one against a finite figure is beyond every
// tolerance; every JSON written stays valid, an infinity written as the records write it.
TEST(GroupCheck, InfinitiesInTheChecksAndTheSummary) {
    const scratch_dir dir;
    const double inf = HUGE_VAL;
    auto with_wide = [&](const char* folder, double wide_band_2) {
        std::vector<test_record> out = version(folder, false);
        for (test_record& r : out) {
            r.bands[1].wide = -inf; // silent in every run
            r.bands[2].wide = wide_band_2;
        }
        return out;
    };
    write_file(dir.path / "a.jsonl", lines_of(with_wide("A", -inf)));
    write_file(dir.path / "b.jsonl", lines_of(with_wide("B", -3.0)));
    const std::vector<std::string> wide = {"--figure", "gain_db_wide", "--tolerance", "1000"};

    const split_run runs = run_split(dir.path, with({"check", "a.jsonl", "b.jsonl"}, wide));
    EXPECT_EQ(runs.status, 1);
    EXPECT_NE(runs.out.find("ref/c0.raw B/c0.raw, band 2 (8000-16000 Hz): baseline -inf, now "
                            "-3.000000, difference +inf\n"),
              std::string::npos);
    EXPECT_EQ(runs.out.find("band 1"), std::string::npos); // -inf against -inf
    const split_run same = run_split(dir.path, with({"check", "a.jsonl", "a.jsonl"}, wide));
    EXPECT_EQ(same.status, 0);

    const split_run groups = run_split(
        dir.path, with({"check", "a.jsonl", "b.jsonl", "--level", "groups", "--json"}, wide));
    const std::vector<json> objects = json_lines(groups.out);
    ASSERT_EQ(objects.size(), 4u);
    EXPECT_EQ(objects[1]["mean_difference"], 0.0);
    EXPECT_EQ(objects[1]["passed"], true);
    EXPECT_EQ(objects[2]["mean_difference"], "inf");
    EXPECT_EQ(objects[2]["passed"], false);

    const split_run summary = run_split(dir.path, {"summary", "--json", "a.jsonl", "b.jsonl"});
    EXPECT_EQ(summary.status, 0);
    bool silent_seen = false;
    for (const json& o : json_lines(summary.out)) {
        if (o["figure"] == "gain_db_wide" && o["band"] == 1) {
            EXPECT_EQ(o["mean"], "-inf");
            EXPECT_EQ(o["min"], "-inf");
            EXPECT_TRUE(o["std"].is_null()); // no spread of infinities
            silent_seen = true;
        }
    }
    EXPECT_TRUE(silent_seen);
}

// A JUnit file or page that is a records file the command reads, through ./, a symbolic link
// or a hard link, is refused before anything is written: status 2, the records whole.
TEST(GroupCheck, OutputsNeverReplaceInputs) {
    const scratch_dir dir;
    const std::string records = lines_of(version("A", false));
    write_file(dir.path / "t.jsonl", records);
    write_file(dir.path / "u.jsonl", records);
    fs::create_symlink("t.jsonl", dir.path / "link.jsonl");
    fs::create_hard_link(dir.path / "t.jsonl", dir.path / "hard.jsonl");
    fs::create_directory(dir.path / "sub");
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"check", "t.jsonl", "t.jsonl", "--tolerance", "0.1", "--junit", "t.jsonl"},
         "The JUnit file would replace a records file: t.jsonl"},
        {{"check", "t.jsonl", "u.jsonl", "--tolerance", "0.1", "--junit", "./t.jsonl"},
         "The JUnit file would replace a records file: ./t.jsonl (the same file as t.jsonl)"},
        {{"check", "u.jsonl", "t.jsonl", "--tolerance", "0.1", "--junit", "link.jsonl"},
         "The JUnit file would replace a records file: link.jsonl (the same file as t.jsonl)"},
        {{"check", "u.jsonl", "t.jsonl", "--level", "groups", "--tolerance", "0.1", "--junit",
          "sub/../hard.jsonl"},
         "The JUnit file would replace a records file: sub/../hard.jsonl (the same file as "
         "t.jsonl)"},
        {{"report", "t.jsonl", "-o", "./t.jsonl"},
         "The page would replace a records file: ./t.jsonl (the same file as t.jsonl)"},
        {{"report", "u.jsonl", "--baseline", "t.jsonl", "--tolerance", "1", "-o", "hard.jsonl"},
         "The page would replace a records file: hard.jsonl (the same file as t.jsonl)"},
        {{"report", "t.jsonl", "-o", "link.jsonl", "--by", "version"},
         "The page would replace a records file: link.jsonl (the same file as t.jsonl)"},
    };
    for (const auto& [args, message] : cases) {
        const split_run run = run_split(dir.path, args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.out, "") << message;
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), message);
        EXPECT_EQ(read_file(dir.path / "t.jsonl"), records) << message;
        EXPECT_EQ(read_file(dir.path / "u.jsonl"), records) << message;
        EXPECT_TRUE(fs::is_symlink(dir.path / "link.jsonl"));
    }
    // Standard output redirected into a records file is refused alike.
    for (const char* command : {"summary t.jsonl", "check u.jsonl t.jsonl --tolerance 1",
                                "check t.jsonl u.jsonl --tolerance 1 --junit -",
                                "report u.jsonl --baseline t.jsonl --tolerance 1 -o -"}) {
        const std::string line = "cd '" + dir.path.string() + "' && '" LORVENK_BINARY "' " +
                                 command + " >> t.jsonl 2> err.txt; echo $? > status.txt";
        ASSERT_EQ(std::system(line.c_str()), 0);
        EXPECT_EQ(read_file(dir.path / "status.txt"), "2\n") << command;
        const std::string err = read_file(dir.path / "err.txt");
        EXPECT_EQ(err.substr(0, err.find('\n')),
                  "Standard output is a records file it reads: t.jsonl")
            << command;
        EXPECT_EQ(read_file(dir.path / "t.jsonl"), records) << command;
    }
    // Another file is written through a temporary one and renamed: a link to the old one keeps
    // the old bytes.
    write_file(dir.path / "old.xml", "old");
    fs::create_hard_link(dir.path / "old.xml", dir.path / "kept.xml");
    EXPECT_EQ(run_split(dir.path,
                        {"check", "t.jsonl", "u.jsonl", "--tolerance", "0", "--junit", "old.xml"})
                  .status,
              0);
    EXPECT_EQ(read_file(dir.path / "kept.xml"), "old");
    EXPECT_NE(read_file(dir.path / "old.xml").find("<testsuites"), std::string::npos);
}

// Two records of one side with one key: refused, the key, both lines and the parts that tell
// them apart named; the JUnit file holds that as its one failure.
TEST(GroupCheck, AmbiguousKeyIsRefused) {
    const scratch_dir dir;
    std::vector<test_record> now = version("B", true);
    now.push_back(now[1]);
    now.back().processed = "C/c1.raw";
    now.back().tags = {{"version", "C"}, {"clip", "c1.raw"}};
    write_file(dir.path / "a.jsonl", lines_of(version("A", false)));
    write_file(dir.path / "b.jsonl", lines_of(now));
    const std::string message =
        "Ambiguous key \"ref/c1.raw c1.raw\" (with the same bands): b.jsonl, line 2 and b.jsonl, "
        "line 6 both have it, so the records cannot be paired by it. --key parts that tell them "
        "apart: processed, tags:version.\n";
    for (const char* level : {"runs", "groups"}) {
        const split_run run = run_split(dir.path, {"check", "a.jsonl", "b.jsonl", "--tolerance",
                                                   "0.3", "--level", level, "--junit", "j.xml"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, message);
        const std::string xml = read_file(dir.path / "j.xml");
        EXPECT_NE(xml.find("tests=\"1\" failures=\"1\""), std::string::npos);
        EXPECT_NE(xml.find("type=\"ambiguous key\""), std::string::npos);
    }
    const split_run page = run_split(dir.path, {"report", "b.jsonl", "--baseline", "a.jsonl",
                                                "--tolerance", "0.3", "-o", "page.html"});
    EXPECT_EQ(page.status, 1);
    EXPECT_EQ(page.err, message);
    EXPECT_FALSE(fs::exists(dir.path / "page.html"));
    const split_run told_apart =
        run_split(dir.path, {"check", "a.jsonl", "b.jsonl", "--tolerance", "0.3", "--key",
                             "reference,processed-name,tags:version"});
    EXPECT_EQ(told_apart.status, 1);
    EXPECT_NE(told_apart.out.find("Pairs: 0, bands beyond the tolerance: 0, only in the "
                                  "baseline: 5, only in the new records: 6\n"),
              std::string::npos);
}
