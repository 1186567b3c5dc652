#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analysis/analysis_params.h"
#include "analysis/band_table.h"

using namespace lorvenk::analysis;

namespace {

struct rate_case {
    float fs;
    int frame_len;
    int fft_order;
    int fft_len;
    float bin_width;
    std::vector<float> clamped;
};

TEST(AnalysisParams, DerivedValuesAndClampedEdgesAtEveryRate) {
    const rate_case cases[] = {
        {8000, 160, 8, 256, 31.25f, {4000, 4000, 4000, 4000}},
        {16000, 320, 9, 512, 31.25f, {4000, 8000, 8000, 8000}},
        {32000, 640, 10, 1024, 31.25f, {4000, 8000, 16000, 16000}},
        {48000, 960, 10, 1024, 46.875f, {4000, 8000, 16000, 20000}},
        {11025, 221, 8, 256, 43.06640625f, {4000, 5512.5f, 5512.5f, 5512.5f}},
        {12000, 240, 8, 256, 46.875f, {4000, 6000, 6000, 6000}},
        {22050, 441, 9, 512, 43.06640625f, {4000, 8000, 11025, 11025}},
        {24000, 480, 9, 512, 46.875f, {4000, 8000, 12000, 12000}},
        {44100, 882, 10, 1024, 43.06640625f, {4000, 8000, 16000, 20000}},
        {88200, 1764, 11, 2048, 43.06640625f, {4000, 8000, 16000, 20000}},
        {96000, 1920, 11, 2048, 46.875f, {4000, 8000, 16000, 20000}},
    };
    for (const rate_case& c : cases) {
        SCOPED_TRACE(c.fs);
        band_table bands = shipped_band_table();
        analysis_params p;
        ASSERT_EQ(setup_analysis(c.fs, bands, p).status, setup_status::ok);
        EXPECT_EQ(p.frame_len, c.frame_len);
        EXPECT_EQ(p.fft_order, c.fft_order);
        EXPECT_EQ(p.fft_len, c.fft_len);
        EXPECT_EQ(p.bin_width, c.bin_width);
        for (int j = 0; j < BAND_SLOTS; ++j) {
            EXPECT_EQ(bands.edges[j], j < 4 ? c.clamped[j] : 0.0f) << "slot " << j;
        }
    }
}

TEST(AnalysisParams, WindowIsTheSymmetricHammingWindowWithExactEnds) {
    const float end = static_cast<float>(static_cast<double>(0.54f) - static_cast<double>(0.46f));
    for (float fs : ACCEPTED_RATES) {
        SCOPED_TRACE(fs);
        band_table bands = shipped_band_table();
        analysis_params p;
        ASSERT_EQ(setup_analysis(fs, bands, p).status, setup_status::ok);
        const int len = p.frame_len;
        EXPECT_EQ(p.window[0], end);
        EXPECT_EQ(p.window[len - 1], end);
        for (int n = 0; n < len; ++n) {
            const long double ideal =
                0.54L - 0.46L * std::cos(2.0L * 3.14159265358979323846264338L * n / (len - 1));
            EXPECT_NEAR(static_cast<double>(p.window[n]), static_cast<double>(ideal), 2e-7)
                << "n " << n;
            EXPECT_NEAR(p.window[n], p.window[len - 1 - n], 3e-7f) << "n " << n;
        }
    }
}

TEST(AnalysisParams, WindowFollowsTheSingleRoundingRuleToTheBit) {
    // The rule written out once more, independently of the library's code path: the step
    // rounded to single, the product n * step kept in double, the cosine rounded to single,
    // the coefficient rounded to single once.
    band_table bands = shipped_band_table();
    analysis_params p;
    ASSERT_EQ(setup_analysis(48000.0f, bands, p).status, setup_status::ok);
    const volatile float two_pi = 6.28318530717958647692f;
    const volatile float step = static_cast<float>(static_cast<double>(two_pi) / 959.0);
    for (int n = 0; n < 960; ++n) {
        const volatile double arg = n * static_cast<double>(step);
        const volatile float cs = static_cast<float>(std::cos(arg));
        const volatile double product = static_cast<double>(0.46f) * static_cast<double>(cs);
        const float expected = static_cast<float>(static_cast<double>(0.54f) - product);
        ASSERT_EQ(p.window[n], expected) << "n " << n;
    }
}

struct table_case {
    const char* name;
    float fs;
    std::vector<float> edges;
    setup_status status;
    float lower;
    float upper;
};

TEST(AnalysisParams, EditedTablesMeetTheirChecks) {
    const table_case cases[] = {
        {"equal edges", 16000, {4000, 4000}, setup_status::bad_order, 4000, 4000},
        {"descending", 48000, {4000, 8000, 6000}, setup_status::bad_order, 8000, 6000},
        {"order before clamp", 8000, {3000, 9000, 5000}, setup_status::bad_order, 9000, 5000},
        {"first slot zero", 8000, {0, 4000}, setup_status::no_bands, 0, 0},
        {"first edge 50 Hz at 8k", 8000, {50}, setup_status::low_resolution, 0, 0},
        {"first edge 50 Hz at 48k", 48000, {50, 4000}, setup_status::low_resolution, 0, 0},
        {"first edge 100 Hz passes", 8000, {100, 4000}, setup_status::ok, 0, 0},
        {"band narrower than a bin",
         16000,
         {4000, 4020, 8000},
         setup_status::empty_band,
         4000,
         4020},
        {"clamped equal edges never reached", 8000, {1000, 5000, 6000}, setup_status::ok, 0, 0},
        {"walk ends before a narrow band", 8000, {4000, 5000, 5010}, setup_status::ok, 0, 0},
    };
    for (const table_case& c : cases) {
        SCOPED_TRACE(c.name);
        band_table bands{};
        for (std::size_t j = 0; j < c.edges.size(); ++j) {
            bands.edges[j] = c.edges[j];
        }
        analysis_params p;
        const setup_fault fault = setup_analysis(c.fs, bands, p);
        EXPECT_EQ(fault.status, c.status);
        EXPECT_EQ(fault.lower, c.lower);
        EXPECT_EQ(fault.upper, c.upper);
    }
}

TEST(AnalysisParams, EdgeAtHalfTheRateStaysAndTheRestIsUntouchedBeyondTheEnd) {
    band_table bands{};
    bands.edges[0] = 4000;
    bands.edges[1] = 8000;
    bands.edges[3] = 99999; // after the end marker: never looked at
    analysis_params p;
    ASSERT_EQ(setup_analysis(16000.0f, bands, p).status, setup_status::ok);
    EXPECT_EQ(bands.edges[1], 8000.0f);
    EXPECT_EQ(bands.edges[3], 99999.0f);
}

} // namespace
