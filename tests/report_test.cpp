#include <gtest/gtest.h>

#include <string>

#include "report/results_entry.h"
#include "report_fixtures.h"

namespace {

const std::string SEPARATOR = "\n" + std::string(126, '-') + "\n\n";

// The ratio is processed over reference: 2.0 / 0.5 = 4 prints as about 6.02 dB and (4 - 1) * 100 =
// +300.00%.
TEST(ResultsEntry, WorkedRatiosPrintAsExpected) {
    // Ratios of exactly 1, 4, 0.25 and 1.
    const measured_bands bands = bands_of_totals(
        {{2.0f, 2.0f}, {0.5f, 2.0f}, {8.0f, 2.0f}, {3.0f, 3.0f}}, {4000, 8000, 16000, 20000});
    const char* argv[] = {"lorvenk", "-i", "a b.raw", "-r", "48000"};
    // Arguments are joined as they are, each followed by a space: "a b.raw" gets no quotes, and a
    // space stays before the newline.
    EXPECT_EQ(format_results_entry(5, argv, false, bands, delay_note{}),
              "lorvenk -i a b.raw -r 48000 \nFor all Frames\n"
              "Ener Ratio (Out/In) for critical band  0 (    0 Hz -  4000 Hz) =  +0.000043 dB  (  +0.00%)\n"
              "Ener Ratio (Out/In) for critical band  1 ( 4000 Hz -  8000 Hz) =  +6.020611 dB  (+300.00%)\n"
              "Ener Ratio (Out/In) for critical band  2 ( 8000 Hz - 16000 Hz) =  -6.020426 dB  ( -75.00%)\n"
              "Ener Ratio (Out/In) for critical band  3 (16000 Hz - 20000 Hz) =  +0.000043 dB  (  +0.00%)\n" +
                  SEPARATOR);
}

TEST(ResultsEntry, NoAnalysedFrameGivesNoBandLineAndFlagsSayOnlyActive) {
    // Three bands are reached but none is listed, and bands without totals print nothing.
    const measured_bands bands = bands_of_totals({}, {4000, 8000, 8000});
    const char* argv[] = {"./lorvenk", "-v", "f.vad"};
    EXPECT_EQ(format_results_entry(3, argv, true, bands, delay_note{}),
              "./lorvenk -v f.vad \nFor Only ACTIVE Frames\n" + SEPARATOR);
}

} // namespace
