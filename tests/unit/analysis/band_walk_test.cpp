#include <gtest/gtest.h>

#include <vector>

#include "analysis/analysis_params.h"
#include "analysis/band_walk.h"
#include "band_walk_literal.h"
#include "oracles/band_walk.h"

using namespace lorvenk::analysis;

namespace {

struct walk_fixture {
    band_table bands = shipped_band_table();
    analysis_params params{};
    std::vector<float> ref = std::vector<float>(MAX_FFT_LEN, 0.0f);
    std::vector<float> proc = std::vector<float>(MAX_FFT_LEN, 0.0f);
    band_means means{};

    explicit walk_fixture(float fs) { setup_analysis(fs, bands, params); }
    void walk() { walk_bands(ref.data(), proc.data(), params.fft_len, params.geometry, means); }
};

TEST(BandWalk, BandsReachedAtTheFourRates) {
    const std::pair<float, int> cases[] = {{8000, 1}, {16000, 2}, {32000, 3}, {48000, 4}};
    for (auto [fs, bands] : cases) {
        walk_fixture w(fs);
        w.walk();
        EXPECT_EQ(w.means.bands_reached, bands) << fs;
    }
}

// The geometry known before any frame is read is where the walk as written ends.
TEST(BandWalk, ReachedBandCountIsWhereTheWalkEnds) {
    band_table telephone{};
    telephone.edges[0] = 300.0f;
    telephone.edges[1] = 3400.0f;
    telephone.edges[2] = 8000.0f;
    band_table every_slot{};
    for (int b = 0; b < BAND_SLOTS; ++b) {
        every_slot.edges[b] = 800.0f * (b + 1); // the last edge, 20000 Hz, ends the table
    }
    band_table past_half_rate = every_slot; // edges above 8000 Hz clamp to it at 16 kHz
    const struct {
        float fs;
        band_table table;
        int reached;
    } cases[] = {
        {8000, shipped_band_table(), 1},
        {16000, shipped_band_table(), 2},
        {32000, shipped_band_table(), 3},
        {48000, shipped_band_table(), 4},
        {16000, telephone, 3},
        {8000, telephone, 3},
        {48000, every_slot, BAND_SLOTS},
        {16000, past_half_rate, 10},
    };
    for (const auto& c : cases) {
        walk_fixture w(c.fs);
        w.bands = c.table;
        ASSERT_EQ(setup_analysis(c.fs, w.bands, w.params).status, setup_status::ok) << c.fs;
        w.walk();
        EXPECT_EQ(w.means.bands_reached, c.reached) << c.fs << " " << c.table.edges[0];
        band_means literal{};
        walk_bands_literal(w.ref.data(), w.proc.data(), w.params, w.bands, literal);
        EXPECT_EQ(literal.bands_reached, w.means.bands_reached) << c.fs << " " << c.table.edges[0];
    }
}

TEST(BandWalk, MeansAreSumsOfSquaresOverTheBandsBins) {
    // 48 kHz: band 0 is k 1..85, band 1 k 86..170, band 2 k 171..341, band 3 k 342..426.
    walk_fixture w(48000);
    for (int k = 1; k <= 85; ++k) {
        w.ref[k] = 3.0f;
        w.ref[1024 - k] = 4.0f; // |X|^2 = 25
    }
    w.ref[86] = 10.0f;  // first bin of band 1
    w.ref[426] = 2.0f;  // last bin of band 3
    w.proc[341] = 6.0f; // last bin of band 2
    w.walk();
    EXPECT_EQ(w.means.ref[0], 25.0f);
    EXPECT_EQ(w.means.ref[1], static_cast<float>(100.0 / 85));
    EXPECT_EQ(w.means.ref[2], ENERGY_FLOOR);
    EXPECT_EQ(w.means.ref[3], static_cast<float>(4.0 / 85));
    EXPECT_EQ(w.means.proc[2], static_cast<float>(36.0 / 171));
    EXPECT_EQ(w.means.proc[0], ENERGY_FLOOR);
}

TEST(BandWalk, BinAtHalfTheRateCountsTwiceInTheTopBand) {
    for (float fs : {8000.0f, 16000.0f, 32000.0f}) {
        walk_fixture w(fs);
        const int n = w.params.fft_len;
        w.ref[n / 2] = 3.0f;
        w.walk();
        const int top = w.means.bands_reached - 1;
        const int bins = fs == 8000.0f ? 128 : (fs == 16000.0f ? 128 : 256);
        EXPECT_EQ(w.means.ref[top], static_cast<float>(18.0 / bins)) << fs;
    }
}

TEST(BandWalk, EnergyAbove20kHzAt48kHzNeverEntersABand) {
    walk_fixture quiet(48000);
    walk_fixture loud(48000);
    for (int k = 1; k < 512; ++k) {
        quiet.ref[k] = loud.ref[k] = static_cast<float>(k % 7);
    }
    for (int k = 427; k <= 512; ++k) {
        loud.ref[k] = 1e6f;
        loud.ref[1024 - k] = -1e6f;
    }
    quiet.walk();
    loud.walk();
    for (int b = 0; b < 4; ++b) {
        EXPECT_EQ(quiet.means.ref[b], loud.means.ref[b]) << b;
    }
}

TEST(BandWalk, FloorAppliesOnlyStrictlyBelowIt) {
    walk_fixture w(8000);
    // 128 bins; a single bin of energy 0.03 * 128 gives a mean of 0.03f's neighbourhood.
    w.ref[1] = 1.0f;  // mean 1/128, below the floor
    w.proc[1] = 8.0f; // mean 64/128 = 0.5, above it
    w.walk();
    EXPECT_EQ(w.means.ref[0], ENERGY_FLOOR);
    EXPECT_EQ(w.means.proc[0], 0.5f);
}

} // namespace
