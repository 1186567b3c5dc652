// lorvenk report: the page of the tool's own records holds every run with the figures its
// results entry printed; command lines and records it refuses leave no page, and an earlier
// page stays as it was. (The page in a browser: report_browser.py.)

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "record_lines.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

std::size_t count_of(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

// The data the page's script builds its rows from.
nlohmann::json run_data(const std::string& page) {
    const std::string start = "<script type=\"application/json\" id=\"run-data\">";
    const std::size_t at = page.find(start);
    if (at == std::string::npos) {
        return nlohmann::json();
    }
    const std::size_t from = at + start.size();
    return nlohmann::json::parse(page.substr(from, page.find("</script>", from) - from));
}

// The figures of the page's data ("f"): 32-bit little-endian millionths of a dB in base64.
std::vector<std::int32_t> millionths(const std::string& base64) {
    const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::vector<unsigned char> bytes;
    unsigned bits = 0;
    int held = 0;
    for (const char c : base64) {
        if (c == '=') {
            break;
        }
        bits = bits << 6 | static_cast<unsigned>(digits.find(c));
        held += 6;
        if (held >= 8) {
            held -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> held & 0xFF));
        }
    }
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
        out.push_back(static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[i]) |
                                                static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                                                static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
                                                static_cast<std::uint32_t>(bytes[i + 3]) << 24));
    }
    return out;
}

// Millionths of a dB as the results entry prints the figure: "-11.897400".
std::string shown_figure(std::int32_t v) {
    char text[64];
    const long long size = v < 0 ? -static_cast<long long>(v) : v;
    std::snprintf(text, sizeof text, "%c%lld.%06lld", v < 0 ? '-' : '+', size / 1000000,
                  size % 1000000);
    return text;
}

// The figures of a results entry's band lines, as printed, without their padding.
std::vector<std::string> entry_figures(const std::string& entry) {
    std::vector<std::string> figures;
    const std::regex line("critical band .*= +([-+0-9.a-z]+) dB");
    for (auto m = std::sregex_iterator(entry.begin(), entry.end(), line);
         m != std::sregex_iterator(); ++m) {
        figures.push_back((*m)[1]);
    }
    return figures;
}

} // namespace

TEST(Report, PageOfTheToolsOwnRecordsHoldsTheEntrysFigures) {
    const scratch_dir dir;
    fs::create_directory_symlink(golden_dir() / "signals", dir.path / "signals");
    const std::vector<std::vector<std::string>> runs = {
        {"-i", "signals/sp1_48k.raw", "-o", "signals/sp1_48k_gain+6.raw", "-r", "48000"},
        {"-i", "signals/sp1_48k.raw", "-o", "signals/sp1_48k_telband.raw", "-r", "48000", "-v",
         "signals/sp1_48k.vad"},
        {"-i", "signals/sp1_32k.raw", "-o", "signals/sp1_32k_mp3.raw", "-r", "32000"},
    };
    std::vector<std::vector<std::string>> expected;
    for (const auto& args : runs) {
        const results_run run =
            run_for_results(dir.path, with(args, {"-q", "-t", "r.txt", "-j", "runs.jsonl"}));
        ASSERT_EQ(run.status, 0) << run.console;
        expected.push_back(entry_figures(run.results));
    }
    const split_run made = run_split(dir.path, {"report", "runs.jsonl", "-o", "report.html"});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_EQ(made.out, "");
    // The run at 32000 Hz has other bands: a group and a band table of its own, nothing left
    // out.
    EXPECT_EQ(made.err, "");
    const std::string page = read_file(dir.path / "report.html");
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_EQ(count_of(page, "<table id=\"runs\">"), 1u);
    EXPECT_EQ(count_of(page, "<input id=\"filter\""), 1u);
    // Nothing that would reach the network or another file.
    EXPECT_EQ(count_of(page, "http:"), count_of(page, "xmlns=\"http://www.w3.org/2000/svg\""));
    EXPECT_EQ(count_of(page, "https:"), 0u);
    EXPECT_EQ(count_of(page, " src="), 0u);

    EXPECT_EQ(
        count_of(
            page,
            "<h3 class=\"band-table\">Band table: bands up to 16000 Hz at 32 kHz (3 bands)</h3>"),
        2u); // in the heatmap and the groups: no differences without a baseline
    EXPECT_EQ(
        count_of(
            page,
            "<h3 class=\"band-table\">Band table: bands up to 20000 Hz at 48 kHz (4 bands)</h3>"),
        2u);

    // Every run's names (their common folder taken off) and the figures its entry printed.
    const nlohmann::json data = run_data(page);
    EXPECT_EQ(data["folders"], nlohmann::json::array({"signals/", "signals/"}));
    ASSERT_EQ(data["count"], runs.size());
    const std::vector<std::int32_t> figures = millionths(data["f"].get<std::string>());
    const std::size_t sent = data["present"].size(); // figures per band
    ASSERT_EQ(data["present"][0], 0);                // gain_db first
    std::size_t at = 0;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        EXPECT_EQ("signals/" + data["r"][r].get<std::string>(), runs[r][1]);
        EXPECT_EQ("signals/" + data["p"][r].get<std::string>(), runs[r][3]);
        EXPECT_EQ(data["t"][r], r < 2 ? 0 : 1);
        std::vector<std::string> shown;
        for (std::size_t b = 0; b < expected[r].size() && at < figures.size(); ++b, at += sent) {
            shown.push_back(shown_figure(figures[at]));
        }
        EXPECT_EQ(shown, expected[r]) << "run " << r;
    }
    EXPECT_EQ(at, figures.size());

    // The same page from standard input to standard output, which names its records so.
    const split_run piped = run_split(dir.path, {"report", "--output=-", "--", "-"}, "runs.jsonl");
    EXPECT_EQ(piped.status, 0) << piped.err;
    std::string named = piped.out;
    replace_all(named, "standard input", "runs.jsonl");
    EXPECT_EQ(named, page);
}

// A page of megabytes is written as it is made: every run once, in order, with its
// figures and its differences, in the file and on standard output alike.
TEST(Report, LargePageHoldsEveryRunInOrder) {
    const scratch_dir dir;
    constexpr int RUNS = 20000;
    std::vector<test_record> base;
    for (int i = 0; i < RUNS; ++i) {
        std::string name = "s";
        name.append(std::to_string(i)).append(".raw");
        base.push_back({name,
                        "codec/" + name,
                        default_bands({-0.125 * (i % 9) - 0.5, 1.5, -2.0, 0.25 * (i % 5) + 0.5}),
                        {},
                        record_form::current});
    }
    std::vector<test_record> now = base;
    std::vector<int> beyond; // run, band
    for (int i = 0; i < RUNS; i += 89) {
        now[static_cast<std::size_t>(i)].bands[1].gain_db += 0.75;
        beyond.insert(beyond.end(), {i, 1});
    }
    write_file(dir.path / "base.jsonl", lines_of(base));
    write_file(dir.path / "now.jsonl", lines_of(now));
    const std::vector<std::string> words = {"report",     "now.jsonl",   "--baseline",
                                            "base.jsonl", "--tolerance", "0.5"};
    std::vector<std::string> to_file = words;
    to_file.insert(to_file.end(), {"-o", "page.html"});
    std::vector<std::string> to_stdout = words;
    to_stdout.insert(to_stdout.end(), {"-o", "-"});
    const split_run file_run = run_split(dir.path, to_file);
    const split_run stdout_run = run_split(dir.path, to_stdout);
    ASSERT_EQ(file_run.status, 0) << file_run.err;
    ASSERT_EQ(stdout_run.status, 0) << stdout_run.err;
    const std::string page = read_file(dir.path / "page.html");
    EXPECT_GT(page.size(), 1u << 20);
    EXPECT_EQ(stdout_run.out, page);

    const nlohmann::json data = run_data(page);
    ASSERT_EQ(data["count"], RUNS);
    ASSERT_EQ(data["p"].size(), static_cast<std::size_t>(RUNS));
    const std::vector<std::int32_t> figures = millionths(data["f"].get<std::string>());
    const std::vector<std::int32_t> differences = millionths(data["d"].get<std::string>());
    const std::size_t present = data["present"].size();
    ASSERT_EQ(figures.size(), static_cast<std::size_t>(RUNS) * 4 * present);
    ASSERT_EQ(differences.size(), static_cast<std::size_t>(RUNS) * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(RUNS); ++i) {
        EXPECT_EQ(data["p"][i], now[i].processed.substr(std::string("codec/").size()));
        for (std::size_t b = 0; b < 4; ++b) {
            const double gain = now[i].bands[b].gain_db;
            EXPECT_EQ(figures[(i * 4 + b) * present], std::lround(gain * 1e6)) << i << " " << b;
            EXPECT_EQ(differences[i * 4 + b], i % 89 == 0 && b == 1 ? 750000 : 0) << i << " " << b;
        }
    }
    EXPECT_EQ(data["x"].get<std::vector<int>>(), beyond);
}

// Names that are markup stay text: they never open or close an element of the page.
TEST(Report, HostileNamesAreEscaped) {
    const scratch_dir dir;
    // The name, with its quote escaped for the record.
    const std::string name = "</script><script>alert(1)</script>\\\"'&amp;<b>.raw";
    write_file(dir.path / "r.jsonl", lines_of({{name,
                                                "codec/x.raw",
                                                default_bands({1.0, 2.0}),
                                                {{"codec", name}},
                                                record_form::later}}));
    const split_run made =
        run_split(dir.path, {"report", "r.jsonl", "--by", "codec", "--baseline", "r.jsonl",
                             "--tolerance", "0.1", "--key", "tags:codec", "-o", "r.html"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string page = read_file(dir.path / "r.html");
    EXPECT_EQ(count_of(page, "<script"), 2u);
    EXPECT_EQ(count_of(page, "</script>"), 2u);
    EXPECT_EQ(count_of(page, "<b>"), 0u);
    EXPECT_NE(page.find("&lt;/script&gt;&lt;script&gt;alert(1)&lt;/script&gt;&quot;'&amp;amp;"
                        "&lt;b&gt;.raw"),
              std::string::npos);
    // In the page's data, the name reads back whole.
    const nlohmann::json data = run_data(page);
    ASSERT_EQ(data["count"], 1u);
    EXPECT_EQ(data["folders"][0].get<std::string>() + data["r"][0].get<std::string>(),
              "</script><script>alert(1)</script>\"'&amp;<b>.raw");
    EXPECT_EQ(data["groups"][0], "</script><script>alert(1)</script>\"'&amp;<b>.raw");
}

TEST(Report, RefusedCommandLinesAndRecordsLeaveThePageAsItWas) {
    const scratch_dir dir;
    const std::string good =
        lines_of({{"a.raw", "b.raw", default_bands({1.0}), {}, record_form::first}});
    write_file(dir.path / "r.jsonl", good);
    write_file(dir.path / "bad.jsonl", good + "{\"reference\":\"a.raw\"}\n");
    write_file(dir.path / "page.html", "earlier page");
    const split_run help = run_split(dir.path, {"report", "r.jsonl", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: lorvenk report RECORDS... -o FILE", 0), 0u);

    const std::pair<std::vector<std::string>, std::string> usage[] = {
        {{"report", "-o", "page.html"}, "No records file given.\n"},
        {{"report", "r.jsonl"}, "No page named: -o FILE is needed.\n"},
        {{"report", "r.jsonl", "-o"}, "-o needs a value\n"},
        {{"report", "r.jsonl", "-o", ""}, "-o needs a file name\n"},
        {{"report", "r.jsonl", "-o", "page.html", "--baseline", "r.jsonl"},
         "No tolerance given: --baseline needs --tolerance DB.\n"},
        {{"report", "r.jsonl", "-o", "page.html", "--tolerance", "1"},
         "--tolerance and --key need --baseline BASELINE.\n"},
        {{"report", "r.jsonl", "-o", "page.html", "--by", "a b"},
         "Incorrect group specified: --by takes a tag name (letters, digits, _ and -) or "
         "processed-folder.\n"},
        {{"report", "r.jsonl", "-o", "page.html", "--figure", "ratio"},
         "Incorrect figure specified: --figure takes gain_db, gain_db_precise or gain_db_wide.\n"},
        {{"report", "r.jsonl", "-o", "page.html", "--baseline", "r.jsonl", "--tolerance", "-1"},
         "Incorrect tolerance specified: --tolerance takes dB of 0 or more, one for all bands or "
         "a list, 0.1,0.1,0.5,1.\n"},
        {{"report", "-", "-o", "page.html", "--baseline", "-", "--tolerance", "1"},
         "Only one records file may be \"-\".\n"},
        {{"report", "r.jsonl", "-o", "r.jsonl"},
         "The page would replace a records file: r.jsonl\n"},
        {{"report", "r.jsonl", "-o", "page.html", "--csv"}, "Unknown option: --csv\n"},
    };
    for (const auto& [args, message] : usage) {
        const split_run run = run_split(dir.path, args);
        EXPECT_EQ(run.status, 2) << message;
        EXPECT_EQ(run.out, "") << message;
        EXPECT_EQ(run.err, message + "\n" + help.out) << message;
    }
    const std::pair<std::vector<std::string>, std::string> failed[] = {
        {{"report", "r.jsonl", "bad.jsonl", "-o", "page.html"},
         "Malformed record in bad.jsonl, line 2: no file name in \"processed\" !!\n"},
        {{"report", "r.jsonl", "-o", "page.html", "--baseline", "bad.jsonl", "--tolerance", "1"},
         "Malformed record in bad.jsonl, line 2: no file name in \"processed\" !!\n"},
        {{"report", "missing.jsonl", "-o", "page.html"},
         "Error opening records file: missing.jsonl !!\n"},
        {{"report", "r.jsonl", "-o", "no/such/folder/page.html"},
         "Error writing report file: no/such/folder/page.html !!\n"},
    };
    for (const auto& [args, message] : failed) {
        const split_run run = run_split(dir.path, args);
        EXPECT_EQ(run.status, 1) << message;
        EXPECT_EQ(run.out, "") << message;
        EXPECT_EQ(run.err, message) << message;
    }
    EXPECT_EQ(read_file(dir.path / "page.html"), "earlier page");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), 3u) << "a temporary file was left";
}
