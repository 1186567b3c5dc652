#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "outputs/results_entry.h"
#include "report_fixtures.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace {

const std::string SEPARATOR = "\n" + std::string(126, '-') + "\n\n";

TEST(ResultsEntry, WorkedRatiosPrintAsExpected) {
    // Ratios of exactly 1, 4, 0.25 and 1.
    const measured_bands bands = bands_of_totals(
        {{2.0f, 2.0f}, {0.5f, 2.0f}, {8.0f, 2.0f}, {3.0f, 3.0f}}, {4000, 8000, 16000, 20000});
    const char* argv[] = {"lorvenk", "-i", "a b.raw", "-r", "48000"};
    EXPECT_EQ(format_results_entry(5, argv, false, bands, delay_note{}),
              "lorvenk -i a b.raw -r 48000 \nFor all Frames\n"
              "Ener Ratio (Out/In) for critical band  0 (    0 Hz -  4000 Hz) =  +0.000043 dB  (  "
              "+0.00%)\n"
              "Ener Ratio (Out/In) for critical band  1 ( 4000 Hz -  8000 Hz) =  +6.020611 dB  "
              "(+300.00%)\n"
              "Ener Ratio (Out/In) for critical band  2 ( 8000 Hz - 16000 Hz) =  -6.020426 dB  ( "
              "-75.00%)\n"
              "Ener Ratio (Out/In) for critical band  3 (16000 Hz - 20000 Hz) =  +0.000043 dB  (  "
              "+0.00%)\n" +
                  SEPARATOR);
}

TEST(ResultsEntry, NoAnalysedFrameGivesNoBandLineAndFlagsSayOnlyActive) {
    const measured_bands bands = bands_of_totals({}, {4000, 8000, 8000});
    const char* argv[] = {"./lorvenk", "-v", "f.vad"};
    EXPECT_EQ(format_results_entry(3, argv, true, bands, delay_note{}),
              "./lorvenk -v f.vad \nFor Only ACTIVE Frames\n" + SEPARATOR);
}

// The wide-range block follows the band lines: a figure within 1 dB of the precise one (0 and
// +6.0206 dB here) stands alone, one further off is marked, one without reference energy reads
// n/a and a cut to silence -inf dB; a figure that leakage across an edge limits says so.
TEST(ResultsEntry, WideRangeFiguresFollowTheBandLinesAndSayWhereTheEntryFallsShort) {
    measured_bands bands =
        bands_of_totals({{2.0f, 2.0f}, {0.5f, 2.0f}, {8.0f, 2.0f}, {3.0f, 3.0f}, {3.0f, 3.0f}},
                        {4000, 8000, 12000, 16000, 24000});
    bands.wide_range = true;
    const double wide[] = {0.999, 7.0207, -37.5, NAN, -INFINITY};
    for (int b = 0; b < 5; ++b) {
        bands.wide[b].frame_length = 4096;
        bands.wide[b].resolution_hz = 48000.0 / 4096;
        bands.wide[b].gain_db = wide[b];
    }
    bands.wide[0].limited = 1;
    const char* argv[] = {"lorvenk", "-w"};
    const std::string entry = format_results_entry(2, argv, false, bands, delay_note{});
    const std::string block =
        "Wide-range figures (7-term Blackman-Harris window, 4096-point frames, bins of 11.719 Hz, "
        "a frame every 512 samples):\n"
        "Wide-range ratio for band  0 (    0 Hz -  4000 Hz) =  +0.999000 dB  (wide figure limited "
        "by leakage across a band edge)\n"
        "Wide-range ratio for band  1 ( 4000 Hz -  8000 Hz) =  +7.020700 dB  (entry figure "
        "limited by its analysis)\n"
        "Wide-range ratio for band  2 ( 8000 Hz - 12000 Hz) = -37.500000 dB  (entry figure "
        "limited by its analysis)\n"
        "Wide-range ratio for band  3 (12000 Hz - 16000 Hz) =        n/a\n"
        "Wide-range ratio for band  4 (16000 Hz - 24000 Hz) =       -inf dB  (entry figure "
        "limited by its analysis)\n";
    EXPECT_EQ(entry.substr(entry.find("Wide")), block + SEPARATOR);
    EXPECT_NE(entry.find("(  +0.00%)\nWide"), std::string::npos) << "right after the last band";

    bands.listed = 0;
    EXPECT_EQ(format_results_entry(2, argv, false, bands, delay_note{}),
              "lorvenk -w \nFor all Frames\n" + SEPARATOR)
        << "no band, no block";
}

} // namespace
