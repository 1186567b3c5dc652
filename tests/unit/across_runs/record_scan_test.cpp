// The one-pass scan of a record against the full JSON parser: every line the scan reads gives
// the run the parser gives, to the bit of every figure; every other line is left to the
// parser. The buffered reader, whose batches of lines are read on several threads, gives the
// runs, their lines and the first malformed line of a file larger than a batch.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "across_runs/record_reader.h"
#include "across_runs/record_scan.h"
#include "tool_run.h"

using namespace lorvenk::across_runs;

namespace {

// Equal to the bit, so that -0 and 0 differ.
bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void expect_same_run(const recorded_run& scanned, const recorded_run& parsed) {
    EXPECT_EQ(scanned.tool, parsed.tool);
    EXPECT_EQ(scanned.version, parsed.version);
    EXPECT_EQ(scanned.reference, parsed.reference);
    EXPECT_EQ(scanned.processed, parsed.processed);
    EXPECT_EQ(scanned.band_preset, parsed.band_preset);
    EXPECT_EQ(scanned.channel, parsed.channel);
    EXPECT_TRUE(same_bits(scanned.fs, parsed.fs)) << scanned.fs << " " << parsed.fs;
    ASSERT_EQ(scanned.tags.size(), parsed.tags.size());
    for (std::size_t t = 0; t < parsed.tags.size(); ++t) {
        EXPECT_EQ(scanned.tags[t].key, parsed.tags[t].key);
        EXPECT_EQ(scanned.tags[t].value, parsed.tags[t].value);
    }
    ASSERT_EQ(scanned.bands.size(), parsed.bands.size());
    for (std::size_t b = 0; b < parsed.bands.size(); ++b) {
        const recorded_band& s = scanned.bands[b];
        const recorded_band& p = parsed.bands[b];
        EXPECT_EQ(s.band, p.band);
        EXPECT_TRUE(same_bits(s.low_hz, p.low_hz)) << s.low_hz << " " << p.low_hz;
        EXPECT_TRUE(same_bits(s.high_hz, p.high_hz)) << s.high_hz << " " << p.high_hz;
        for (int f = 0; f < band_figure_count(); ++f) {
            EXPECT_EQ(s.figure[f].present, p.figure[f].present) << "figure " << f;
            EXPECT_EQ(s.figure[f].exists, p.figure[f].exists) << "figure " << f;
            EXPECT_TRUE(same_bits(s.figure[f].value, p.figure[f].value))
                << "figure " << f << ": " << s.figure[f].value << " " << p.figure[f].value;
        }
    }
}

void expect_scanned_as_parsed(const std::string& line) {
    SCOPED_TRACE(line);
    recorded_run scanned{};
    recorded_run parsed{};
    std::string reason;
    ASSERT_TRUE(parse_record(line, parsed, reason)) << reason;
    ASSERT_TRUE(scan_record(line, scanned));
    expect_same_run(scanned, parsed);
}

const std::string BAND0 = R"({"band":0,"low_hz":0,"high_hz":4000,"gain_db":-1.5})";

TEST(RecordScan, ReadsEveryPlainRecordAsTheFullParserDoes) {
    const std::vector<std::string> lines = {
        R"({"reference":"r.raw","processed":"p.raw","bands":[]})",
        R"({"tool":"lorvenk","version":"1.0.0","reference":"a/r.raw","processed":"b/p.raw","vad":null,"fs":48000,"channel":2,"band_preset":"bark","tags":{"codec":"x","build":"7"},"bands":[)" +
            BAND0 + "]}",
        R"({"reference":"r","processed":"p","fs":4.41e4,"channel":null,"band_preset":null,"bands":[]})",
        R"({"reference":"r","processed":"p","fs":null,"channel":1000000,"bands":[]})",
        // Integers as figures and edges (-0 is the integer 0), exponents, -0.0 as a float.
        R"({"reference":"r","processed":"p","bands":[{"band":3,"low_hz":-0,"high_hz":1E3,"gain_db":0,"gain_db_precise":-0.0,"gain_db_wide":-0}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":0,"low_hz":0.5e-3,"high_hz":12345678901234567890123,"gain_db":-2.5E+2,"gain_db_precise":9007199254740993,"gain_db_wide":1e-5}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":1000000,"low_hz":0,"high_hz":1,"gain_db":0.1,"gain_db_precise":0.30000000000000004,"gain_db_wide":2.2250738585072014e-308}]})",
        // Numbers at the edges of the exact short conversion: 15 and 16 digits, powers of ten
        // 22 and 23 away, leading and trailing zeros.
        R"({"reference":"r","processed":"p","bands":[{"band":0,"low_hz":123456789012345,"high_hz":1234567890123456,"gain_db":1e22,"gain_db_precise":1e23,"gain_db_wide":-0.0e5},{"band":1,"low_hz":5e-22,"high_hz":5e-23,"gain_db":0.000000000000000000000999,"gain_db_precise":999999999999999e7,"gain_db_wide":0.1000000}]})",
        // Figures that do not exist, "-inf", figures missing, other fields in the bands.
        R"({"reference":"r","processed":"p","bands":[{"band":0,"low_hz":0,"high_hz":4000,"gain_db":null,"gain_db_precise":"-inf","ratio":"x","wide_frames":22}]})",
        R"({"reference":"r","processed":"p","bands":[{"gain_db":"-inf","high_hz":8000,"low_hz":4000,"band":1}]})",
        // Null tags, tool and version; fields of every kind passed over, nested.
        R"({"tool":null,"version":null,"tags":null,"reference":"r","processed":"p","bands":[],"x":[1,-2.5e3,true,false,null,{"a":[[]],"b":{}}],"y":{"z":[{"w":"v"}]},"big":123456789012345678901234567890})",
        // Every kind of space between the tokens; a carriage return at the end.
        " {\t\"reference\" : \"r\" ,\n\"processed\":\"p\", \"bands\" : [ {\"band\" : 0 , "
        "\"low_hz\":0,\"high_hz\":4000,\"gain_db\":1 } ] , \"tags\" : { \"k\" : \"v\" } }\r",
        // Printable ASCII, the delete character included.
        "{\"reference\":\"a "
        "b~!#$%&'()*+,-./:;<=>?@[]^_`{|}\x7f\",\"processed\":\"p\",\"bands\":[]}",
    };
    for (const std::string& line : lines) {
        expect_scanned_as_parsed(line);
    }
}

TEST(RecordScan, LeavesEveryOtherLineToTheFullParser) {
    const std::vector<std::string> lines = {
        // Accepted by the parser, read there: escapes, UTF-8, a field or tag given twice (the
        // last value counts), a figure in the range of a double only below its smallest
        // normal.
        R"({"reference":"r\u00e9","processed":"p","bands":[]})",
        R"({"reference":"r\/s","processed":"p","bands":[]})",
        "{\"reference\":\"r\xc3\xa9\",\"processed\":\"p\",\"bands\":[]}",
        R"({"reference":"r","reference":"s","processed":"p","bands":[]})",
        R"({"reference":"r","processed":"p","tags":{"k":"a","k":"b"},"bands":[]})",
        R"({"reference":"r","processed":"p","bands":[{"band":0,"band":1,"low_hz":0,"high_hz":1,"gain_db":1}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":0,"low_hz":0,"high_hz":1,"gain_db":1e-400}]})",
        "\xef\xbb\xbf{\"reference\":\"r\",\"processed\":\"p\",\"bands\":[]}",
        // Refused by the parser, which gives the reason.
        R"({"reference":"r","processed":"p","bands":[],"x":1e999})",
        R"({"reference":"r","processed":"p","bands":[],"x":01})",
        R"({"reference":"r","processed":"p","bands":[],"x":1.})",
        R"({"reference":"r","processed":"p","bands":[],"x":-})",
        R"({"reference":"r","processed":"p","bands":[],"x":NaN})",
        R"({"reference":"r","processed":"p","bands":[],"x":tru})",
        R"({"reference":"r","processed":"p","bands":[]}x)",
        R"({"reference":"r","processed":"p","bands":[],})",
        R"({"reference":"r","processed":"p","bands":[]})"
        "\f",
        R"({"reference":"r","processed":"p"})",
        R"({"reference":"r","bands":[]})",
        R"({"reference":5,"processed":"p","bands":[]})",
        R"({"reference":"r","processed":"p","tool":5,"bands":[]})",
        R"({"reference":"r","processed":"p","band_preset":5,"bands":[]})",
        R"({"reference":"r","processed":"p","channel":0,"bands":[]})",
        R"({"reference":"r","processed":"p","channel":1.5,"bands":[]})",
        R"({"reference":"r","processed":"p","channel":"1","bands":[]})",
        R"({"reference":"r","processed":"p","fs":0,"bands":[]})",
        R"({"reference":"r","processed":"p","fs":-8000,"bands":[]})",
        R"({"reference":"r","processed":"p","fs":"8000","bands":[]})",
        R"({"reference":"r","processed":"p","fs":8000,"fs":16000,"bands":[]})",
        R"({"reference":"r","processed":"p","tags":{"k":1},"bands":[]})",
        R"({"reference":"r","processed":"p","bands":{}})",
        R"({"reference":"r","processed":"p","bands":[1]})",
        R"({"reference":"r","processed":"p","bands":[{"band":1.0,"low_hz":0,"high_hz":1,"gain_db":1}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":-1,"low_hz":0,"high_hz":1,"gain_db":1}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":1000001,"low_hz":0,"high_hz":1,"gain_db":1}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":0,"high_hz":1,"gain_db":1}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":0,"low_hz":0,"high_hz":1}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":0,"low_hz":0,"high_hz":1,"gain_db":"inf"}]})",
        R"({"reference":"r","processed":"p","bands":[{"band":0,"low_hz":"0","high_hz":1,"gain_db":1}]})",
        std::string("{\"reference\":\"r\0\",\"processed\":\"p\",\"bands\":[]}", 41),
        "[" + std::string(100, '[') + std::string(101, ']'),
        R"({"reference":"r","processed":"p","bands":[],"x":)" + std::string(100, '[') +
            std::string(100, ']') + "}",
        "",
        "[]",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        recorded_run scanned{};
        EXPECT_FALSE(scan_record(line, scanned));
    }
}

// Records of random content and random layout: the fields in any order, numbers written
// every way JSON allows, spaces anywhere.
TEST(RecordScan, RandomRecordsAreReadAsTheFullParserReadsThem) {
    std::mt19937_64 random(40);
    const auto pick = [&random](int n) { return static_cast<int>(random() % n); };
    const auto space = [&]() {
        static const char* spaces[] = {"", "", " ", "\t", "  \r\n"};
        return std::string(spaces[pick(5)]);
    };
    const auto number = [&]() {
        char text[64];
        const double value = std::ldexp(static_cast<double>(random() >> 11), pick(80) - 70) *
                             (pick(2) == 0 ? 1.0 : -1.0);
        switch (pick(6)) {
        case 0:
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
            break;
        case 1:
            std::snprintf(text, sizeof text, "%.17g", value);
            break;
        case 2:
            std::snprintf(text, sizeof text, "%.6f", value);
            break;
        case 3:
            std::snprintf(text, sizeof text, "%.3E", value);
            break;
        case 4:
            std::snprintf(text, sizeof text, "%.9e", value);
            break;
        default:
            std::snprintf(text, sizeof text, "%s", pick(2) == 0 ? "-0" : "0");
        }
        return std::string(text);
    };
    const auto figure = [&]() {
        const int kind = pick(8);
        return kind == 0 ? std::string("null") : kind == 1 ? std::string("\"-inf\"") : number();
    };
    for (int r = 0; r < 400; ++r) {
        std::vector<std::string> fields = {
            "\"reference\":" + space() + "\"ref/" + std::to_string(r) + ".raw\"",
            "\"processed\":\"out/" + std::to_string(pick(1000)) + ".wav\"",
            "\"fs\":" + (pick(4) == 0 ? std::string("null") : std::to_string(8000 << pick(4))),
            "\"vad\":" + number(),
            "\"delay_confidence\":" + figure(),
        };
        if (pick(2) == 0) {
            fields.push_back("\"tool\":\"lorvenk\"");
        }
        if (pick(2) == 0) {
            fields.push_back("\"channel\":" + std::to_string(1 + pick(8)));
        }
        if (pick(3) == 0) {
            fields.push_back(pick(2) == 0 ? "\"band_preset\":\"bark\"" : "\"band_preset\":null");
        }
        if (pick(2) == 0) {
            fields.push_back("\"tags\":{\"a\":\"" + std::to_string(pick(5)) + "\"," + space() +
                             "\"b\":\"x y\"}");
        }
        std::string bands = "\"bands\":[";
        const int count = pick(6);
        for (int b = 0; b < count; ++b) {
            std::vector<std::string> band = {"\"band\":" + std::to_string(b),
                                             "\"low_hz\":" + number(), "\"high_hz\":" + number(),
                                             "\"gain_db\":" + figure(), "\"ratio\":" + number()};
            if (pick(2) == 0) {
                band.push_back("\"gain_db_precise\":" + figure());
            }
            if (pick(2) == 0) {
                band.push_back("\"gain_db_wide\":" + figure());
            }
            std::shuffle(band.begin(), band.end(), random);
            bands += b > 0 ? ",{" : "{";
            for (std::size_t i = 0; i < band.size(); ++i) {
                if (i > 0) {
                    bands += ',';
                }
                bands += space();
                bands += band[i];
            }
            bands += '}';
        }
        fields.push_back(bands + space() + "]");
        std::shuffle(fields.begin(), fields.end(), random);
        std::string line = space() + "{";
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i > 0) {
                line += ',';
            }
            line += space();
            line += fields[i];
            line += space();
        }
        expect_scanned_as_parsed(line + "}" + space());
    }
}

// A file of more than one batch, read on several threads: every run with its line and its
// source, blank lines counted, the last line without its newline; then the first malformed
// line, deep in the second batch, named by its number.
TEST(RecordScan, TheReaderGivesEveryRunWithItsLineAcrossBatches) {
    scratch_dir dir;
    std::string text;
    std::vector<std::string> lines;
    const std::string padding(900, 'x');
    for (int i = 0; i < 11000; ++i) {
        std::string line =
            i % 97 == 5
                ? std::string(i % 2 == 0 ? "" : " \t")
                : R"({"reference":"r)" + std::to_string(i) + R"(","processed":"p","pad":")" +
                      padding + R"(","bands":[{"band":0,"low_hz":0,"high_hz":4000,"gain_db":)" +
                      std::to_string(i) + ".25}]}";
        if (i % 1000 == 7) {
            line =
                R"({"reference":"r\u00e9)" + std::to_string(i) + R"(","processed":"p","bands":[]})";
        }
        lines.push_back(line);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i] + (i + 1 < lines.size() ? "\n" : "");
    }
    ASSERT_GT(text.size(), std::size_t{9} << 20);
    const auto read_back = [&](const std::string& content, std::vector<recorded_run>& runs) {
        write_file(dir.path / "runs.jsonl", content);
        std::FILE* file = std::fopen((dir.path / "runs.jsonl").c_str(), "rb");
        EXPECT_NE(file, nullptr);
        const records_outcome outcome = read_records(file, "runs.jsonl", runs);
        std::fclose(file);
        return outcome;
    };
    std::vector<recorded_run> runs;
    const records_outcome whole = read_back(text, runs);
    EXPECT_EQ(whole.status, records_read::complete);
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        ASSERT_LT(at, runs.size());
        recorded_run parsed{};
        std::string reason;
        ASSERT_TRUE(parse_record(lines[i], parsed, reason));
        EXPECT_EQ(runs[at].line, static_cast<long>(i + 1));
        EXPECT_EQ(runs[at].source, "runs.jsonl");
        expect_same_run(runs[at], parsed);
        ++at;
    }
    EXPECT_EQ(at, runs.size());

    lines[9876] = R"({"reference":"r","processed":"p","bands":[],"x":1e999})";
    lines[10500] = "{";
    text.clear();
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    runs.clear();
    const records_outcome bad = read_back(text, runs);
    EXPECT_EQ(bad.status, records_read::malformed);
    EXPECT_EQ(bad.line, 9877);
    EXPECT_EQ(bad.reason, "not JSON (a number out of range)");
    ASSERT_FALSE(runs.empty());
    EXPECT_EQ(runs.back().line, 9876);
}

} // namespace
