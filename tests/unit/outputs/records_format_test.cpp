// The record formats in-process: exact rows, objects and escapes.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "csv_cells.h"
#include "outputs/csv_record.h"
#include "outputs/json_record.h"
#include "report_fixtures.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace {

// Exactly 4, then 1/3 in single precision.
const std::vector<std::pair<float, float>> WORKED_TOTALS = {{0.5f, 2.0f}, {3.0f, 1.0f}};
const std::vector<float> SHIPPED_EDGES = {4000, 8000, 16000, 20000};

// Band 0 with all its further figures; band 1 with a precise ratio of 0 and no energy at all,
// whose figures do not exist.
measured_bands with_further_figures(measured_bands bands) {
    bands.detail[0].ratio_precise = 0.1;
    bands.detail[0].gain_db_precise = -10.0;
    bands.detail[0].ref_level_dbfs = -12.5;
    bands.detail[0].proc_level_dbfs = -6.4794;
    bands.detail[0].ref_floor_frames = 3;
    bands.detail[1].ratio_precise = 0.0;
    bands.detail[1].gain_db_precise = NAN;
    bands.detail[1].ref_level_dbfs = NAN;
    bands.detail[1].proc_level_dbfs = NAN;
    bands.detail[1].ref_floor_frames = 150;
    return bands;
}

TEST(RecordFormat, CsvRowsCarryTheEntrysNumbers) {
    const run_record run{"ref.raw", "a,b \"c\".raw", nullptr, 16000.0f, 0, false, 0};
    EXPECT_EQ(
        format_csv_rows(
            run, with_further_figures(bands_of_totals(WORKED_TOTALS, {300.0f, 3400.5f}, 187, 150))),
        "ref.raw,\"a,b \"\"c\"\".raw\",,16000,187,150,0,0,300,4,6.020611,300.00,"
        "0.10000000000000001,-10.000000,-12.500000,-6.479400,3,,,,,,,,\n"
        "ref.raw,\"a,b \"\"c\"\".raw\",,16000,187,150,1,300,3400.5,0.333333343,-4.771082,-66.67,"
        "0,,,,150,,,,,,,,\n");
    EXPECT_EQ(format_csv_rows(run, bands_of_totals({}, {300.0f, 3400.5f}, 187, 0)), "");
    EXPECT_EQ(csv_header(),
              "reference,processed,vad,fs,frames_read,frames_analysed,band,low_hz,"
              "high_hz,ratio,gain_db,change_percent,ratio_precise,gain_db_precise,"
              "ref_level_dbfs,proc_level_dbfs,ref_floor_frames,delay_samples,channel,"
              "delay_confidence,tags,gain_db_wide,ref_level_dbfs_wide,proc_level_dbfs_wide,"
              "wide_frames\n");
    // A delay compensated fills the field after the further figures, before the channel's
    // (the wide-range columns at the end stay empty without the analysis).
    const run_record delayed{"r", "p", nullptr, 8000.0f, 0, true, -250};
    const std::string row = format_csv_rows(delayed, bands_of_totals({{1.0f, 1.0f}}, {4000}, 3, 3));
    const auto cells_of = [](const std::string& rows) { return read_csv(csv_header() + rows); };
    const auto expect_cells = [](const csv_table& table,
                                 const std::vector<std::pair<const char*, const char*>>& cells) {
        for (const auto& [column, value] : cells) {
            EXPECT_EQ(table.cell(0, column), value) << column;
        }
    };
    const char* const empty = "";
    expect_cells(cells_of(row), {{"delay_samples", "-250"},
                                 {"channel", empty},
                                 {"delay_confidence", empty},
                                 {"tags", empty},
                                 {"gain_db_wide", empty},
                                 {"wide_frames", empty}});
    // An estimated delay fills its confidence, the field before the tags'.
    const run_record estimated{"r", "p", nullptr, 8000.0f, 0, true, 12, nullptr, true, 0.875f};
    const std::string found =
        format_csv_rows(estimated, bands_of_totals({{1.0f, 1.0f}}, {4000}, 3, 3));
    expect_cells(cells_of(found), {{"delay_samples", "12"},
                                   {"channel", empty},
                                   {"delay_confidence", "0.875"},
                                   {"tags", empty},
                                   {"gain_db_wide", empty}});
    // With -k the channel fills the field between them.
    const run_record both{"r", "p", nullptr, 8000.0f, 2, true, 7};
    const std::string with_channel =
        format_csv_rows(both, bands_of_totals({{1.0f, 1.0f}}, {4000}, 3, 3));
    expect_cells(
        cells_of(with_channel),
        {{"delay_samples", "7"}, {"channel", "2"}, {"delay_confidence", empty}, {"tags", empty}});
}

TEST(RecordFormat, JsonLineHoldsTheRunAndItsBands) {
    const run_record run{"ref.raw", "proc.raw", "f.vad", 8000.0f, 0, true, 37};
    EXPECT_EQ(format_json_line(run, bands_of_totals({}, {4000}, 50, 0)),
              std::string("{\"tool\":\"lorvenk\",\"version\":\"") + TOOL_VERSION +
                  "\",\"reference\":\"ref.raw\",\"processed\":\"proc.raw\",\"vad\":\"f.vad\","
                  "\"fs\":8000,\"frames_read\":50,\"frames_analysed\":0,\"selection\":\"active\","
                  "\"delay_samples\":37,\"delay_confidence\":null,\"bands\":[]}\n");
    const run_record estimated{"r", "p", nullptr, 8000.0f, 0, true, -5, nullptr, true, 0.3f};
    const std::string line = format_json_line(estimated, bands_of_totals({}, {4000}, 50, 0));
    EXPECT_NE(line.find(",\"delay_samples\":-5,\"delay_confidence\":0.300000012,"
                        "\"drift_ppm\":0.00,\"bands\":[]}"),
              std::string::npos);
    // A drift is written as the console and the entry tell it, to the hundredth.
    run_record drifting = estimated;
    drifting.delay_drift_ppm = -49.996;
    const std::string drift_line = format_json_line(drifting, bands_of_totals({}, {4000}, 50, 0));
    EXPECT_NE(drift_line.find(",\"delay_confidence\":0.300000012,\"drift_ppm\":-50.00,"),
              std::string::npos);
    const run_record all{"r", "p", nullptr, 48000.0f, 0, false, 0};
    EXPECT_EQ(format_json_line(
                  all, with_further_figures(bands_of_totals(WORKED_TOTALS, SHIPPED_EDGES, 2, 2))),
              std::string("{\"tool\":\"lorvenk\",\"version\":\"") + TOOL_VERSION +
                  "\",\"reference\":\"r\",\"processed\":\"p\",\"vad\":null,\"fs\":48000,"
                  "\"frames_read\":2,\"frames_analysed\":2,\"selection\":\"all\","
                  "\"delay_samples\":null,\"delay_confidence\":null,\"bands\":["
                  "{\"band\":0,\"low_hz\":0,\"high_hz\":4000,\"ratio\":4,\"gain_db\":6.020611,"
                  "\"change_percent\":300.00,\"ratio_precise\":0.10000000000000001,"
                  "\"gain_db_precise\":-10.000000,\"ref_level_dbfs\":-12.500000,"
                  "\"proc_level_dbfs\":-6.479400,\"ref_floor_frames\":3},"
                  "{\"band\":1,\"low_hz\":4000,\"high_hz\":8000,\"ratio\":0.333333343,"
                  "\"gain_db\":-4.771082,\"change_percent\":-66.67,\"ratio_precise\":0,"
                  "\"gain_db_precise\":null,\"ref_level_dbfs\":null,\"proc_level_dbfs\":null,"
                  "\"ref_floor_frames\":150}]}\n");
}

TEST(RecordFormat, ARunWithAChosenChannelNamesItInBothRecords) {
    const run_record run{"stereo.wav", "p.flac", nullptr, 44100.0f, 2, false, 0};
    EXPECT_EQ(format_csv_rows(run, bands_of_totals(WORKED_TOTALS, {300.0f, 3400.5f}, 9, 9)),
              "stereo.wav,p.flac,,44100,9,9,0,0,300,4,6.020611,300.00,4,6.020600,,,0,,2,,,,,,\n"
              "stereo.wav,p.flac,,44100,9,9,1,300,3400.5,0.333333343,-4.771082,-66.67,"
              "0.33333333333333331,-4.771213,,,0,,2,,,,,,\n");
    EXPECT_EQ(format_json_line(run, bands_of_totals({}, {4000}, 3, 0)),
              std::string("{\"tool\":\"lorvenk\",\"version\":\"") + TOOL_VERSION +
                  "\",\"reference\":\"stereo.wav\",\"processed\":\"p.flac\",\"vad\":null,"
                  "\"channel\":2,\"fs\":44100,\"frames_read\":3,\"frames_analysed\":0,"
                  "\"selection\":\"all\",\"delay_samples\":null,\"delay_confidence\":null,"
                  "\"bands\":[]}\n");
}

TEST(RecordFormat, CsvFieldsAreQuotedOnlyWhereNeeded) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain.raw", "plain.raw"},
        {"", ""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"two\nlines", "\"two\nlines\""},
        {"cr\r", "\"cr\r\""},
        {" spaced \t", " spaced \t"},
        {"\xff\xfe", "\xff\xfe"},
    };
    for (const auto& [field, want] : cases) {
        std::string out;
        append_csv_field(out, field);
        EXPECT_EQ(out, want) << field;
    }
}

TEST(RecordFormat, JsonStringsAreValidForAnyBytes) {
    const std::pair<const char*, const char*> cases[] = {
        {"plain.raw", "\"plain.raw\""},
        {"q\"b\\s/", "\"q\\\"b\\\\s/\""},
        {"\b\f\n\r\t\x01\x1f\x7f", "\"\\b\\f\\n\\r\\t\\u0001\\u001f\x7f\""},
        {"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5", "\"\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb5\""},
        {"\xff\xfe", "\"\\u00ff\\u00fe\""},
        {"\xc0\x80", "\"\\u00c0\\u0080\""},                       // overlong
        {"\xe0\x9f\xbf", "\"\\u00e0\\u009f\\u00bf\""},            // overlong
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""},            // surrogate
        {"\xf4\x90\x80\x80", "\"\\u00f4\\u0090\\u0080\\u0080\""}, // above U+10FFFF
        {"\xe2\x82", "\"\\u00e2\\u0082\""},                       // cut short at the end
        {"\xe2\x82x", "\"\\u00e2\\u0082x\""},                     // cut short before ASCII
        {"\x80 \xc3", "\"\\u0080 \\u00c3\""},                     // lone continuation, lone lead
    };
    for (const auto& [text, want] : cases) {
        std::string out;
        append_json_string(out, text);
        EXPECT_EQ(out, want) << text;
    }
}

} // namespace
