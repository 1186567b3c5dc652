// The C interface in process: hand-worked figures, every set-up fault and every misuse as its
// error code, counters that never wrap. Its figures against the built tool's on the golden
// signals are in tests/tool/api_golden_test.cpp.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/measurement.h"
#include "analysis/wide_range.h"
#include "api_frames.h"
#include "lorvenk/lorvenk.h"
#include "tool_run.h"

namespace {

// Hand-worked: two silent signals floor every band of every frame at 0.03.
TEST(Api, SilenceGivesTheFloorInEveryBandAndARatioOfOne) {
    lorvenk_measurement* m = nullptr;
    ASSERT_EQ(lorvenk_create(48000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
    const std::vector<std::int16_t> silence(3 * 960 + 5, 0);
    ASSERT_EQ(lorvenk_feed(m, silence.data(), silence.data(), silence.size()), LORVENK_OK);
    std::int32_t read = 0;
    std::int32_t analysed = 0;
    ASSERT_EQ(lorvenk_get_frames(m, &read, &analysed), LORVENK_OK);
    EXPECT_EQ(read, 3);
    EXPECT_EQ(analysed, 3);
    ASSERT_EQ(lorvenk_bands_listed(m), 4);
    const float total =
        static_cast<float>(static_cast<double>(static_cast<float>(static_cast<double>(0.03f) +
                                                                  static_cast<double>(0.03f))) +
                           static_cast<double>(0.03f));
    for (int b = 0; b < 4; ++b) {
        lorvenk_band band{};
        ASSERT_EQ(lorvenk_get_band(m, b, &band), LORVENK_OK);
        EXPECT_EQ(band.ref_total, total);
        EXPECT_EQ(band.proc_total, total);
        EXPECT_EQ(band.ratio, 1.0f);
        EXPECT_EQ(band.gain_db, 10.0 * std::log10(1.0 + 0.00001));
        EXPECT_EQ(band.change_percent, 0.0);
    }
    lorvenk_destroy(m);
}

TEST(Api, BandsAreListedOnlyOnceAPairWasAnalysed) {
    lorvenk_measurement* m = nullptr;
    ASSERT_EQ(lorvenk_create(16000.0f, nullptr, 0, 1, &m, nullptr), LORVENK_OK);
    EXPECT_EQ(lorvenk_bands_reached(m), 2);
    EXPECT_EQ(lorvenk_bands_listed(m), 0);
    float low = -1.0f;
    float high = -1.0f;
    ASSERT_EQ(lorvenk_get_band_edges(m, 1, &low, &high), LORVENK_OK);
    EXPECT_EQ(low, 4000.0f);
    EXPECT_EQ(high, 8000.0f); // 16000 clamped to half the rate
    const std::int16_t flags[] = {0, 0, 3};
    const std::vector<std::int16_t> frames(3 * 320, 100);
    ASSERT_EQ(lorvenk_feed_flags(m, flags, 3), LORVENK_OK);
    ASSERT_EQ(lorvenk_feed(m, frames.data(), frames.data(), 2 * 320), LORVENK_OK);
    EXPECT_EQ(lorvenk_bands_listed(m), 0); // two inactive pairs
    ASSERT_EQ(lorvenk_feed(m, frames.data(), frames.data(), 320), LORVENK_OK);
    EXPECT_EQ(lorvenk_bands_listed(m), 2);
    lorvenk_destroy(m);
}

TEST(Api, AMissingFlagFailsTheMeasurementAndKeepsItsFigures) {
    lorvenk_measurement* m = nullptr;
    ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 1, &m, nullptr), LORVENK_OK);
    const std::vector<std::int16_t> ref = noise(3 * 160, 3000, 1);
    const std::vector<std::int16_t> proc = noise(3 * 160, 3000, 2);
    const std::int16_t flag = 1;
    ASSERT_EQ(lorvenk_feed_flags(m, &flag, 1), LORVENK_OK);
    ASSERT_EQ(lorvenk_feed(m, ref.data(), proc.data(), 160), LORVENK_OK);
    lorvenk_band before{};
    ASSERT_EQ(lorvenk_get_band(m, 0, &before), LORVENK_OK);

    EXPECT_EQ(lorvenk_feed(m, ref.data() + 160, proc.data() + 160, 320),
              LORVENK_ERROR_MISSING_FLAG);
    lorvenk_band after{};
    ASSERT_EQ(lorvenk_get_band(m, 0, &after), LORVENK_OK);
    EXPECT_TRUE(same_bits(after.ref_total, before.ref_total));
    EXPECT_TRUE(same_bits(after.proc_total, before.proc_total));
    std::int32_t read = 0;
    std::int32_t analysed = 0;
    ASSERT_EQ(lorvenk_get_frames(m, &read, &analysed), LORVENK_OK);
    EXPECT_EQ(read, 1);
    EXPECT_EQ(analysed, 1);
    EXPECT_EQ(lorvenk_feed_flags(m, &flag, 1), LORVENK_ERROR_FAILED);
    EXPECT_EQ(lorvenk_feed(m, ref.data(), proc.data(), 160), LORVENK_ERROR_FAILED);
    lorvenk_destroy(m);
}

// A NaN or an infinity in either signal refuses the whole call: no sample of it is taken,
// so the figures after it are those of the same feeds without it.
TEST(Api, AFloatFeedWithASampleThatIsNotFiniteTakesNoneOfItsSamples) {
    const std::vector<std::int16_t> ref16 = noise(5 * 160 + 40, 3000, 3);
    const std::vector<std::int16_t> proc16 = noise(5 * 160 + 40, 1000, 4);
    const std::vector<float> ref(ref16.begin(), ref16.end());
    const std::vector<float> proc(proc16.begin(), proc16.end());
    lorvenk_measurement* plain = nullptr;
    ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 0, &plain, nullptr), LORVENK_OK);
    ASSERT_EQ(lorvenk_feed_float(plain, ref.data(), proc.data(), ref.size()), LORVENK_OK);
    lorvenk_band want{};
    ASSERT_EQ(lorvenk_get_band(plain, 0, &want), LORVENK_OK);
    lorvenk_destroy(plain);
    for (const float bad :
         {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
          -std::numeric_limits<float>::infinity()}) {
        for (const bool in_processed : {false, true}) {
            lorvenk_measurement* m = nullptr;
            ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
            ASSERT_EQ(lorvenk_feed_float(m, ref.data(), proc.data(), 200), LORVENK_OK);
            std::vector<float> hostile(in_processed ? proc : ref);
            hostile[399] = bad; // the last sample of the call
            const float* r = in_processed ? ref.data() : hostile.data();
            const float* p = in_processed ? hostile.data() : proc.data();
            EXPECT_EQ(lorvenk_feed_float(m, r + 200, p + 200, 200), LORVENK_ERROR_NOT_FINITE);
            ASSERT_EQ(lorvenk_feed_float(m, ref.data() + 200, proc.data() + 200, ref.size() - 200),
                      LORVENK_OK);
            lorvenk_band got{};
            ASSERT_EQ(lorvenk_get_band(m, 0, &got), LORVENK_OK);
            EXPECT_TRUE(same_bits(got.ref_total, want.ref_total));
            EXPECT_TRUE(same_bits(got.proc_total, want.proc_total));
            std::int32_t read = 0;
            std::int32_t analysed = 0;
            ASSERT_EQ(lorvenk_get_frames(m, &read, &analysed), LORVENK_OK);
            EXPECT_EQ(read, 5);
            lorvenk_destroy(m);
        }
    }
    EXPECT_STREQ(lorvenk_error_message(LORVENK_ERROR_NOT_FINITE),
                 "a sample is not a finite number");
}

struct setup_case {
    const char* name;
    float fs;
    std::vector<float> edges; // empty with `shipped`: the compiled-in table
    bool shipped;
    int count; // band_count passed; -99: the size of `edges`
    lorvenk_error error;
    float lower;
    float upper;
};

TEST(Api, EverySetUpFaultIsItsErrorCodeWithItsEdges) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const setup_case cases[] = {
        {"8000 Hz", 8000, {}, true, 0, LORVENK_OK, 0, 0},
        {"48000 Hz", 48000, {}, true, 0, LORVENK_OK, 0, 0},
        {"44100 Hz", 44100, {}, true, 0, LORVENK_OK, 0, 0},
        {"96000 Hz", 96000, {}, true, 0, LORVENK_OK, 0, 0},
        {"44000 Hz", 44000, {}, true, 0, LORVENK_ERROR_BAD_RATE, 0, 0},
        {"next float above 8000",
         std::nextafter(8000.0f, 9000.0f),
         {},
         true,
         0,
         LORVENK_ERROR_BAD_RATE,
         0,
         0},
        {"rate 0", 0, {}, true, 0, LORVENK_ERROR_BAD_RATE, 0, 0},
        {"rate NaN", nan, {}, true, 0, LORVENK_ERROR_BAD_RATE, 0, 0},
        {"no edge", 8000, {4000}, false, 0, LORVENK_ERROR_NO_BANDS, 0, 0},
        {"negative count", 8000, {4000}, false, -1, LORVENK_ERROR_BAD_BAND_COUNT, 0, 0},
        {"26 edges", 8000, std::vector<float>(26, 100), false, 26, LORVENK_ERROR_BAD_BAND_COUNT, 0,
         0},
        {"25 edges", 48000, {}, false, -2, LORVENK_OK, 0, 0},
        {"zero edge", 8000, {1000, 0, 3000}, false, -99, LORVENK_ERROR_BAD_BAND_EDGE, 1000, 0},
        {"negative edge", 8000, {-5}, false, -99, LORVENK_ERROR_BAD_BAND_EDGE, 0, -5},
        {"NaN edge", 8000, {1000, 2000, nan}, false, -99, LORVENK_ERROR_BAD_BAND_EDGE, 2000, nan},
        {"infinite edge", 8000, {inf}, false, -99, LORVENK_ERROR_BAD_BAND_EDGE, 0, inf},
        {"equal edges", 16000, {4000, 4000}, false, -99, LORVENK_ERROR_BAD_ORDER, 4000, 4000},
        {"descending", 48000, {4000, 8000, 6000}, false, -99, LORVENK_ERROR_BAD_ORDER, 8000, 6000},
        {"order before clamp",
         8000,
         {3000, 9000, 5000},
         false,
         -99,
         LORVENK_ERROR_BAD_ORDER,
         9000,
         5000},
        {"first edge 50 Hz", 48000, {50, 4000}, false, -99, LORVENK_ERROR_LOW_RESOLUTION, 0, 0},
        {"first edge just below 100 Hz",
         8000,
         {99.99f},
         false,
         -99,
         LORVENK_ERROR_LOW_RESOLUTION,
         0,
         0},
        {"first edge 100 Hz", 8000, {100, 4000}, false, -99, LORVENK_OK, 0, 0},
        {"band narrower than a bin",
         16000,
         {4000, 4020, 8000},
         false,
         -99,
         LORVENK_ERROR_EMPTY_BAND,
         4000,
         4020},
        {"narrow band never reached", 8000, {4000, 5000, 5010}, false, -99, LORVENK_OK, 0, 0},
    };
    for (const setup_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> edges = c.edges;
        int count = c.count == -99 ? static_cast<int>(edges.size()) : c.count;
        if (c.count == -2) {
            for (int b = 0; b < LORVENK_BAND_SLOTS; ++b) {
                edges.push_back(800.0f * (b + 1));
            }
            count = LORVENK_BAND_SLOTS;
        }
        // A value left in *out must not survive a failed create.
        lorvenk_measurement* m = reinterpret_cast<lorvenk_measurement*>(std::uintptr_t{8});
        lorvenk_fault fault{LORVENK_ERROR_FAILED, -1, -1};
        const lorvenk_error error =
            lorvenk_create(c.fs, c.shipped ? nullptr : edges.data(), count, 0, &m, &fault);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(fault.error, c.error);
        EXPECT_TRUE(same_bits(fault.lower_hz, c.lower)) << fault.lower_hz;
        EXPECT_TRUE(same_bits(fault.upper_hz, c.upper)) << fault.upper_hz;
        if (error != LORVENK_OK) {
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_NE(m, nullptr);
        if (c.count == -2) {
            EXPECT_EQ(lorvenk_bands_reached(m), LORVENK_BAND_SLOTS);
        }
        lorvenk_destroy(m);
    }
    // A fault is told through the return value alone where no fault record is given.
    lorvenk_measurement* m = nullptr;
    EXPECT_EQ(lorvenk_create(11000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_ERROR_BAD_RATE);
    EXPECT_EQ(m, nullptr);
}

TEST(Api, NullAndOutOfRangeArgumentsGiveAnErrorCode) {
    lorvenk_fault fault{};
    EXPECT_EQ(lorvenk_create(8000.0f, nullptr, 0, 0, nullptr, &fault), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(fault.error, LORVENK_ERROR_NULL_ARGUMENT);
    lorvenk_destroy(nullptr);

    const std::int16_t samples[2] = {1, 2};
    std::int32_t read = 0;
    std::int32_t analysed = 0;
    lorvenk_band band{};
    float low = 0.0f;
    float high = 0.0f;
    EXPECT_EQ(lorvenk_set_frame_callback(nullptr, record_frame, nullptr),
              LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed_flags(nullptr, samples, 2), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed(nullptr, samples, samples, 2), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_frame_length(nullptr), 0);
    EXPECT_EQ(lorvenk_bands_reached(nullptr), 0);
    EXPECT_EQ(lorvenk_bands_listed(nullptr), 0);
    EXPECT_EQ(lorvenk_get_band(nullptr, 0, &band), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_band_edges(nullptr, 0, &low, &high), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_frames(nullptr, &read, &analysed), LORVENK_ERROR_NULL_ARGUMENT);

    lorvenk_measurement* plain = nullptr;
    lorvenk_measurement* gated = nullptr;
    ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 0, &plain, nullptr), LORVENK_OK);
    ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 1, &gated, nullptr), LORVENK_OK);
    EXPECT_EQ(lorvenk_frame_length(plain), 160);
    EXPECT_EQ(lorvenk_feed(plain, nullptr, samples, 2), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed(plain, samples, nullptr, 2), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed(plain, nullptr, nullptr, 0), LORVENK_OK);
    const float float_samples[2] = {1.0f, -1.0f};
    EXPECT_EQ(lorvenk_feed_float(nullptr, float_samples, float_samples, 2),
              LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed_float(plain, nullptr, float_samples, 2), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed_float(plain, float_samples, nullptr, 2), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed_float(plain, nullptr, nullptr, 0), LORVENK_OK);
    EXPECT_EQ(lorvenk_feed_flags(plain, samples, 2), LORVENK_ERROR_NO_FLAGS);
    EXPECT_EQ(lorvenk_feed_flags(gated, nullptr, 2), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_feed_flags(gated, nullptr, 0), LORVENK_OK);
    // More flags than a measurement can hold: refused before a single one is read.
    EXPECT_EQ(lorvenk_feed_flags(gated, samples, SIZE_MAX), LORVENK_ERROR_OUT_OF_MEMORY);
    EXPECT_EQ(lorvenk_get_band(plain, 0, nullptr), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_band(plain, 0, &band), LORVENK_ERROR_BAD_INDEX); // nothing analysed
    EXPECT_EQ(lorvenk_get_band_edges(plain, 0, nullptr, &high), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_band_edges(plain, 0, &low, nullptr), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_band_edges(plain, -1, &low, &high), LORVENK_ERROR_BAD_INDEX);
    EXPECT_EQ(lorvenk_get_band_edges(plain, 1, &low, &high), LORVENK_ERROR_BAD_INDEX);
    EXPECT_EQ(lorvenk_get_frames(plain, nullptr, &analysed), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_frames(plain, &read, nullptr), LORVENK_ERROR_NULL_ARGUMENT);

    const std::vector<std::int16_t> frame(160, 7);
    ASSERT_EQ(lorvenk_feed(plain, frame.data(), frame.data(), frame.size()), LORVENK_OK);
    EXPECT_EQ(lorvenk_get_band(plain, 0, &band), LORVENK_OK);
    EXPECT_EQ(lorvenk_get_band(plain, 1, &band), LORVENK_ERROR_BAD_INDEX);
    EXPECT_EQ(lorvenk_get_band(plain, -1, &band), LORVENK_ERROR_BAD_INDEX);
    lorvenk_destroy(plain);
    lorvenk_destroy(gated);
}

TEST(Api, EveryErrorHasItsOwnMessageAndUnknownCodesOneToo) {
    const lorvenk_error codes[] = {
        LORVENK_OK,
        LORVENK_ERROR_NULL_ARGUMENT,
        LORVENK_ERROR_BAD_RATE,
        LORVENK_ERROR_BAD_BAND_COUNT,
        LORVENK_ERROR_BAD_BAND_EDGE,
        LORVENK_ERROR_BAD_INDEX,
        LORVENK_ERROR_NO_FLAGS,
        LORVENK_ERROR_BAD_THREAD_COUNT,
        LORVENK_ERROR_NOT_FINITE,
        LORVENK_ERROR_ALREADY_FED,
        LORVENK_ERROR_NO_WIDE_RANGE,
        LORVENK_ERROR_BAD_ORDER,
        LORVENK_ERROR_NO_BANDS,
        LORVENK_ERROR_LOW_RESOLUTION,
        LORVENK_ERROR_EMPTY_BAND,
        LORVENK_ERROR_MISSING_FLAG,
        LORVENK_ERROR_FAILED,
        LORVENK_ERROR_TOO_MANY_FRAMES,
        LORVENK_ERROR_OUT_OF_MEMORY,
    };
    const std::string unknown = lorvenk_error_message(static_cast<lorvenk_error>(999));
    std::vector<std::string> seen;
    for (lorvenk_error code : codes) {
        const std::string message = lorvenk_error_message(code);
        EXPECT_FALSE(message.empty());
        EXPECT_NE(message, unknown) << code;
        for (const std::string& other : seen) {
            EXPECT_NE(message, other) << code;
        }
        seen.push_back(message);
    }
}

// The descriptions that name a list or a range, as a caller reads them.
TEST(Api, DescriptionsNameTheirRangesAndRates) {
    EXPECT_STREQ(lorvenk_error_message(LORVENK_ERROR_BAD_RATE),
                 "the sampling rate is not one of 8000, 11025, 12000, 16000, 22050, 24000, "
                 "32000, 44100, 48000, 88200 and 96000 Hz");
    EXPECT_STREQ(lorvenk_error_message(LORVENK_ERROR_BAD_BAND_COUNT),
                 "the band count is outside 1 to 25");
    EXPECT_STREQ(lorvenk_error_message(LORVENK_ERROR_BAD_THREAD_COUNT),
                 "the thread count is outside 0 to 64");
}

TEST(Api, VersionOfTheLibraryIsTheHeaders) {
    EXPECT_STREQ(lorvenk_version(), LORVENK_VERSION_STRING);
    char expected[32];
    std::snprintf(expected, sizeof expected, "%d.%d.%d", LORVENK_VERSION_MAJOR,
                  LORVENK_VERSION_MINOR, LORVENK_VERSION_PATCH);
    EXPECT_STREQ(LORVENK_VERSION_STRING, expected);
    EXPECT_EQ(LORVENK_VERSION_NUMBER,
              10000 * LORVENK_VERSION_MAJOR + 100 * LORVENK_VERSION_MINOR + LORVENK_VERSION_PATCH);
}

} // namespace

// The structs grow at their end only: the getters without a size fill the fields of version
// 1.0 and leave the bytes after them alone; the sized ones fill the bytes asked for, the same
// values, and refuse a size they do not know.
TEST(Api, SizedGettersFillTheBytesAskedForAndTheFirstGettersThoseOfVersionOne) {
    lorvenk_measurement* m = nullptr;
    ASSERT_EQ(lorvenk_create(16000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
    ASSERT_EQ(lorvenk_set_wide_range(m, 1), LORVENK_OK);
    std::vector<std::int16_t> ref(16000), proc(16000);
    for (std::size_t i = 0; i < ref.size(); ++i) {
        ref[i] = static_cast<std::int16_t>(static_cast<int>((i * 7919) % 20000) - 10000);
        proc[i] = static_cast<std::int16_t>(ref[i] / 2);
    }
    ASSERT_EQ(lorvenk_feed(m, ref.data(), proc.data(), ref.size()), LORVENK_OK);

    constexpr std::size_t first_detail =
        offsetof(lorvenk_band_detail, ref_floor_frames) + sizeof(std::int32_t);
    constexpr std::size_t first_wide =
        offsetof(lorvenk_wide_band, proc_level_dbfs) + sizeof(double);
    for (int b = 0; b < lorvenk_bands_listed(m); ++b) {
        lorvenk_band_detail whole{};
        ASSERT_EQ(lorvenk_get_band_detail_sized(m, b, &whole, sizeof whole), LORVENK_OK);
        lorvenk_band_detail first;
        std::memset(&first, 0xA5, sizeof first);
        ASSERT_EQ(lorvenk_get_band_detail(m, b, &first), LORVENK_OK);
        EXPECT_EQ(std::memcmp(&first, &whole, first_detail), 0) << "band " << b;
        for (std::size_t i = first_detail; i < sizeof first; ++i) {
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(&first)[i], 0xA5) << "byte " << i;
        }
        EXPECT_EQ(whole.gain_db_precise, first.gain_db_precise);

        lorvenk_wide_band wide_whole{};
        ASSERT_EQ(lorvenk_get_wide_band_sized(m, b, &wide_whole, sizeof wide_whole), LORVENK_OK);
        lorvenk_wide_band wide_first;
        std::memset(&wide_first, 0xA5, sizeof wide_first);
        ASSERT_EQ(lorvenk_get_wide_band(m, b, &wide_first), LORVENK_OK);
        EXPECT_EQ(std::memcmp(&wide_first, &wide_whole, first_wide), 0) << "band " << b;
        for (std::size_t i = first_wide; i < sizeof wide_first; ++i) {
            EXPECT_EQ(reinterpret_cast<const unsigned char*>(&wide_first)[i], 0xA5) << "byte " << i;
        }
    }
    lorvenk_band_detail detail{};
    lorvenk_wide_band wide{};
    for (const std::size_t size : {std::size_t{0}, first_detail - 1, sizeof detail + 1}) {
        EXPECT_EQ(lorvenk_get_band_detail_sized(m, 0, &detail, size), LORVENK_ERROR_BAD_SIZE);
    }
    for (const std::size_t size : {std::size_t{0}, first_wide - 1, sizeof wide + 8}) {
        EXPECT_EQ(lorvenk_get_wide_band_sized(m, 0, &wide, size), LORVENK_ERROR_BAD_SIZE);
    }
    EXPECT_EQ(lorvenk_get_band_detail_sized(nullptr, 0, &detail, sizeof detail),
              LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_band_detail_sized(m, 99, &detail, sizeof detail),
              LORVENK_ERROR_BAD_INDEX);
    EXPECT_STREQ(lorvenk_error_message(LORVENK_ERROR_BAD_SIZE),
                 "a struct size that this version of the library does not know");
    lorvenk_destroy(m);
}

// The frame counters are 32-bit: a measurement a few pairs short of 2^31 - 1 (set so here, as
// no test can feed that many) takes the pairs up to the count, refuses the one past it with
// LORVENK_ERROR_TOO_MANY_FRAMES and every feed after with LORVENK_ERROR_FAILED, on one thread
// and on several; its counters and figures stay those of the pairs counted.
TEST(Api, APairPastTheCountersIsRefusedNeverWrapped) {
    const std::vector<std::int16_t> samples(160 * 40, 1000);
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(threads);
        lorvenk_measurement* m = nullptr;
        ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
        ASSERT_EQ(lorvenk_set_threads(m, threads), LORVENK_OK);
        m->frames_read = INT32_MAX - 3;
        m->frames_analysed = INT32_MAX - 3;
        m->pairs_closed = INT32_MAX - 3;
        EXPECT_EQ(lorvenk_feed(m, samples.data(), samples.data(), 3 * 160), LORVENK_OK);
        EXPECT_EQ(lorvenk_feed(m, samples.data(), samples.data(), 160),
                  LORVENK_ERROR_TOO_MANY_FRAMES);
        EXPECT_EQ(lorvenk_feed(m, samples.data(), samples.data(), 160), LORVENK_ERROR_FAILED);
        std::int32_t read = 0;
        std::int32_t analysed = 0;
        ASSERT_EQ(lorvenk_get_frames(m, &read, &analysed), LORVENK_OK);
        EXPECT_EQ(read, INT32_MAX);
        EXPECT_EQ(analysed, INT32_MAX);
        lorvenk_destroy(m);
    }
}

// The same for the wide-range frames, several to a pair: a frame past the count is refused,
// the count stays at 2^31 - 1.
TEST(Api, AWideFramePastTheCounterIsRefusedNeverWrapped) {
    const std::vector<std::int16_t> samples(160 * 400, 1000);
    lorvenk_measurement* m = nullptr;
    ASSERT_EQ(lorvenk_create(8000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
    ASSERT_EQ(lorvenk_set_wide_range(m, 1), LORVENK_OK);
    ASSERT_NE(m->wide, nullptr);
    m->wide->frames_used = INT32_MAX - 3;
    lorvenk_error fed = LORVENK_OK;
    int feeds = 0;
    while (fed == LORVENK_OK && feeds < 1000) {
        fed = lorvenk_feed(m, samples.data(), samples.data(), samples.size());
        ++feeds;
    }
    EXPECT_EQ(fed, LORVENK_ERROR_TOO_MANY_FRAMES);
    EXPECT_EQ(m->wide->frames_used, INT32_MAX);
    EXPECT_EQ(lorvenk_feed(m, samples.data(), samples.data(), 160), LORVENK_ERROR_FAILED);
    lorvenk_destroy(m);
}
