// The figures of the report page's data: the millionths of a dB that the page's script prints
// back are the digits "%.6f" prints, on every value, without printing each one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "across_runs/page/report_data.h"

using namespace lorvenk::across_runs;

namespace {

// The oracle: the digits of "%.6f", signed; "-0.000000" as MINUS_ZERO.
std::int64_t printed_millionths(double v) {
    char text[512];
    std::snprintf(text, sizeof text, "%.6f", v);
    std::int64_t digits = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            digits = digits * 10 + (*p - '0');
        }
    }
    if (text[0] == '-') {
        return digits == 0 ? MINUS_ZERO : -digits;
    }
    return digits;
}

std::int32_t millionths(double v) {
    std::int32_t out = 0;
    EXPECT_TRUE(figure_millionths(recorded_figure{true, true, v}, out)) << v;
    return out;
}

} // namespace

TEST(PageFigures, MillionthsAreTheDigitsPrintfPrints) {
    std::mt19937_64 random(35);
    std::uniform_real_distribution<double> wide(-2100.0, 2100.0);
    std::uniform_int_distribution<std::int64_t> sixth(-2100000000, 2100000000);
    std::uniform_int_distribution<int> ulps(-4, 4);
    for (int i = 0; i < 200000; ++i) {
        // Any double; a figure the records wrote with 6 decimals; and one a few ulps from
        // halfway between two of those, where rounding is decided.
        const double any = wide(random);
        const double written = static_cast<double>(sixth(random)) / 1e6;
        double tie = (static_cast<double>(sixth(random)) + 0.5) / 1e6;
        for (int u = ulps(random); u != 0; u += u > 0 ? -1 : 1) {
            tie = std::nextafter(tie, u > 0 ? 1e9 : -1e9);
        }
        for (const double v : {any, written, tie, -any / 1e9}) {
            ASSERT_EQ(millionths(v), printed_millionths(v)) << std::hexfloat << v;
        }
    }
    for (const double v : {0.0, -0.0, 5e-7, -5e-7, 4.999999e-7, -4.999999e-7, 0.0000005000001,
                           2147.483646, -2147.483646, 1999.9999995, -1999.9999995}) {
        EXPECT_EQ(millionths(v), printed_millionths(v)) << std::hexfloat << v;
    }
}

TEST(PageFigures, WhatIsNotAWholeNumberOfMillionthsIsMarked) {
    std::int32_t out = 0;
    EXPECT_TRUE(figure_millionths(recorded_figure{true, false, 0.0}, out));
    EXPECT_EQ(out, NONE);
    EXPECT_TRUE(figure_millionths(recorded_figure{true, true, -HUGE_VAL}, out));
    EXPECT_EQ(out, MINUS_INFINITY);
    EXPECT_TRUE(figure_millionths(recorded_figure{true, true, HUGE_VAL}, out));
    EXPECT_EQ(out, PLUS_INFINITY);
    EXPECT_TRUE(figure_millionths(
        recorded_figure{true, true, std::numeric_limits<double>::quiet_NaN()}, out));
    EXPECT_EQ(out, NOT_A_NUMBER);
    EXPECT_FALSE(figure_millionths(recorded_figure{true, true, 2147.483647}, out));
    EXPECT_EQ(out, EXACT);
    EXPECT_FALSE(figure_millionths(recorded_figure{true, true, -1e300}, out));
    EXPECT_EQ(out, EXACT);
}
