// The -b list: what counts as a list of band edges.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/band_list.h"

using namespace lorvenk::run;

namespace {

std::string list_of(int count) {
    std::string s;
    for (int i = 1; i <= count; ++i) {
        if (i > 1) {
            s += ',';
        }
        s += std::to_string(100 * i);
    }
    return s;
}

TEST(BandList, AcceptedListsFillTheTableInOrderAndEndItWithZero) {
    struct accepted {
        std::string text;
        std::vector<float> edges;
    };
    const accepted cases[] = {
        {"300,3400,8000", {300, 3400, 8000}},
        {"4000", {4000}},
        {"8e3,1.6E+4,2e4", {8000, 16000, 20000}},
        {"3400.5,.5,8000.", {3400.5f, 0.5f, 8000}},
        {"400,300", {400, 300}}, // order is the set-up's check, not the parser's
        {"0.1e-1", {0.01f}},
        {"1e38", {1e38f}},
    };
    for (const accepted& c : cases) {
        SCOPED_TRACE(c.text);
        band_list bands;
        ASSERT_TRUE(parse_band_list(c.text.c_str(), bands));
        for (int j = 0; j < LORVENK_BAND_SLOTS; ++j) {
            const float want = j < static_cast<int>(c.edges.size()) ? c.edges[j] : 0.0f;
            EXPECT_EQ(bands.edges[j], want) << "slot " << j;
        }
        EXPECT_EQ(bands.count, static_cast<int>(c.edges.size()));
    }
    band_list full;
    ASSERT_TRUE(parse_band_list(list_of(LORVENK_BAND_SLOTS).c_str(), full));
    EXPECT_EQ(full.edges[LORVENK_BAND_SLOTS - 1], 2500.0f);
}

TEST(BandList, RejectsAnythingButOneToTwentyFivePositiveDecimals) {
    const std::string rejected[] = {
        "",
        ",",
        "300,",
        ",300",
        "300,,400",
        " 300",
        "300 ",
        "300, 400",
        "+300",
        "-300",
        "0",
        "0.0",
        "300,0",
        "1e-50",
        "1e39",
        "3.5e38",
        "1e99999",
        "inf",
        "nan",
        "infinity",
        "0x100",
        "1e",
        "1e+",
        "e3",
        ".",
        "300Hz",
        "3,4.5.6",
        "300;400",
        list_of(LORVENK_BAND_SLOTS + 1),
    };
    for (const std::string& text : rejected) {
        band_list bands;
        EXPECT_FALSE(parse_band_list(text.c_str(), bands)) << '"' << text << '"';
    }
}

} // namespace
