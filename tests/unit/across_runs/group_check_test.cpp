// Pairing by key, groups by band table, and the mean paired differences with their t
// intervals, on records built in the test.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "across_runs/baseline_check.h"
#include "across_runs/group_check.h"
#include "across_runs/pairing_key.h"
#include "across_runs/run_groups.h"
#include "across_runs/student_t.h"

using namespace lorvenk::across_runs;

namespace {

// A run of `count` bands of 100 Hz each with gain_db `gain` in every band.
recorded_run run_of(const std::string& reference, const std::string& processed, double fs,
                    int count, double gain, std::vector<record_tag> tags = {}) {
    recorded_run run{};
    run.source = "r.jsonl";
    run.line = 1;
    run.reference = reference;
    run.processed = processed;
    run.fs = fs;
    run.band_preset = "bark";
    run.tags = std::move(tags);
    for (int b = 0; b < count; ++b) {
        recorded_band band{b, 100.0 * b, 100.0 * (b + 1), {}};
        band.figure[0] = recorded_figure{true, true, gain};
        run.bands.push_back(band);
    }
    return run;
}

std::vector<std::string> names_of(const std::vector<run_group>& groups) {
    std::vector<std::string> out;
    for (const run_group& g : groups) {
        out.push_back((g.name.named ? g.name.text : "<none>") + " " +
                      std::to_string(g.runs.size()));
    }
    return out;
}

} // namespace

// The 97.5 % quantiles of the t distribution as printed in statistical tables (and, for one
// and two degrees of freedom, as their closed forms give them).
TEST(StudentT, QuantilesMatchTheTables) {
    const std::pair<int, double> table[] = {
        {1, 12.706204736174707}, {2, 4.302652729749464},   {3, 3.182446305284263},
        {5, 2.570581835636314},  {10, 2.228138851986273},  {15, 2.131449545559323},
        {30, 2.042272456301238}, {100, 1.983971518523552},
    };
    for (const auto& [degrees, t] : table) {
        EXPECT_NEAR(student_t_quantile(0.975, degrees), t, 1e-9) << degrees;
        EXPECT_NEAR(student_t_cdf(t, degrees), 0.975, 1e-12) << degrees;
        EXPECT_NEAR(student_t_quantile(0.025, degrees), -t, 1e-9) << degrees;
    }
}

// The mean and interval of differences against their computation written out here.
TEST(GroupCheck, MeanDifferenceAndInterval) {
    const band_mean_difference m = mean_difference_of({0.1, 0.3, 0.2, 0.6});
    const double s = std::sqrt((0.04 + 0.0 + 0.01 + 0.09) / 3.0);
    const double half = 3.182446305284263 * s / 2.0;
    EXPECT_EQ(m.n, 4);
    EXPECT_TRUE(m.has_mean && m.has_interval);
    EXPECT_NEAR(m.mean_difference, 0.3, 1e-15);
    EXPECT_NEAR(m.ci_low, 0.3 - half, 1e-9);
    EXPECT_NEAR(m.ci_high, 0.3 + half, 1e-9);

    const band_mean_difference one = mean_difference_of({0.25});
    EXPECT_TRUE(one.has_mean);
    EXPECT_FALSE(one.has_interval); // no spread of one pair
    const band_mean_difference none = mean_difference_of({});
    EXPECT_FALSE(none.has_mean);
    const band_mean_difference infinite = mean_difference_of({0.5, -HUGE_VAL});
    EXPECT_TRUE(infinite.has_mean && infinite.has_interval);
    EXPECT_EQ(infinite.mean_difference, -HUGE_VAL);
    EXPECT_EQ(infinite.ci_low, -HUGE_VAL);
    EXPECT_FALSE(mean_difference_of({HUGE_VAL, -HUGE_VAL}).has_mean);
}

// Equal infinities are no difference; an infinity against a finite figure is beyond any
// tolerance.
TEST(GroupCheck, InfinitiesAgainstTheirBaseline) {
    const recorded_figure silent{true, true, -HUGE_VAL};
    const recorded_figure finite{true, true, -3.5};
    const recorded_figure none{true, false, 0.0};
    double d = 1.0;
    EXPECT_TRUE(within_tolerance(silent, silent, 0.0, d));
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(within_tolerance(finite, silent, 1e300, d));
    EXPECT_EQ(d, -HUGE_VAL);
    EXPECT_FALSE(within_tolerance(silent, finite, 1e300, d));
    EXPECT_EQ(d, HUGE_VAL);
    EXPECT_FALSE(within_tolerance(silent, none, 1e300, d));
    EXPECT_TRUE(within_tolerance(none, none, 0.0, d));
}

// A group with two band tables is split and each part named after its table; --by twice
// groups by the combinations; the unnamed group stays last.
TEST(GroupCheck, GroupsSplitByBandTableAndCombined) {
    const std::vector<recorded_run> runs = {
        run_of("r1", "A/x1", 16000, 22, 0.0, {{"version", "A"}, {"rate", "16k"}}),
        run_of("r1", "A/x1", 48000, 24, 0.0, {{"version", "A"}, {"rate", "48k"}}),
        run_of("r2", "A/x2", 48000, 24, 0.0, {{"version", "A"}, {"rate", "48k"}}),
        run_of("r1", "B/x1", 16000, 22, 0.0, {{"version", "B"}, {"rate", "16k"}}),
        run_of("r1", "x1", 16000, 22, 0.0),
    };
    const grouping version{grouping_kind::tag, "version"};
    const grouping rate{grouping_kind::tag, "rate"};
    EXPECT_EQ(
        names_of(group_runs(runs, {version})),
        (std::vector<std::string>{"A \xC2\xB7 bark at 16 kHz (22 bands) 1",
                                  "A \xC2\xB7 bark at 48 kHz (24 bands) 2", "B 1", "<none> 1"}));
    EXPECT_EQ(names_of(group_runs(runs, {version, rate})),
              (std::vector<std::string>{"A \xC2\xB7 16k 1", "A \xC2\xB7 48k 2", "B \xC2\xB7 16k 1",
                                        "<none> 1"}));
    EXPECT_EQ(names_of(group_runs(runs, {})),
              (std::vector<std::string>{"all \xC2\xB7 bark at 16 kHz (22 bands) 3",
                                        "all \xC2\xB7 bark at 48 kHz (24 bands) 2"}));
}

// The default key pairs across folders and never by order; a key held twice is refused with
// the parts that would tell the two records apart.
TEST(GroupCheck, PairingByKeyNeverByOrder) {
    std::vector<recorded_run> base = {run_of("r1", "A/x1", 16000, 2, 1.0),
                                      run_of("r2", "A/x2", 16000, 2, 2.0)};
    std::vector<recorded_run> now = {run_of("r2", "B/x2", 16000, 2, 2.5),
                                     run_of("r1", "B/x1", 16000, 2, 1.0)};
    const check_rule rule{DEFAULT_KEY, DEFAULT_FIGURE, {0.1}};
    const check_outcome outcome = check_against_baseline(base, now, rule);
    ASSERT_FALSE(outcome.ambiguous);
    ASSERT_EQ(outcome.pairs.size(), 2u);
    EXPECT_EQ(outcome.pairs[0].baseline, &base[1]);
    EXPECT_EQ(outcome.pairs[1].baseline, &base[0]);
    EXPECT_EQ(outcome.bands_beyond, 2);

    now.push_back(run_of("r1", "C/x1", 16000, 2, 1.0, {{"codec", "opus"}}));
    now.back().line = 3;
    const check_outcome twice = check_against_baseline(base, now, rule);
    EXPECT_TRUE(twice.ambiguous);
    EXPECT_TRUE(twice.pairs.empty());
    EXPECT_EQ(
        twice.ambiguity.message,
        "Ambiguous key \"r1 x1\" (with the same bands): r.jsonl, line 1 and r.jsonl, line 3 "
        "both have it, so the records cannot be paired by it. --key parts that tell them apart: "
        "processed, tags:codec.\n");
}

// A pair whose figure exists on one side only fails its band in the group check; a band no
// pair has on both sides fails too, with no mean.
TEST(GroupCheck, FiguresOnOneSideFailTheBand) {
    std::vector<recorded_run> base = {run_of("r1", "A/x1", 16000, 2, 1.0),
                                      run_of("r2", "A/x2", 16000, 2, 2.0)};
    std::vector<recorded_run> now = {run_of("r1", "B/x1", 16000, 2, 1.0),
                                     run_of("r2", "B/x2", 16000, 2, 2.0)};
    now[0].bands[1].figure[0].exists = false; // band 1 of one pair: null in the new record
    for (recorded_run* run : {&base[0], &base[1], &now[0], &now[1]}) {
        run->bands[0].figure[2] = recorded_figure{true, false, 0.0}; // no wide figure anywhere
    }
    const check_outcome outcome =
        check_against_baseline(base, now, check_rule{DEFAULT_KEY, DEFAULT_FIGURE, {0.1}});
    const std::vector<group_difference> groups =
        check_groups(outcome, {}, check_rule{DEFAULT_KEY, DEFAULT_FIGURE, {0.1}});
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].bands.size(), 2u);
    EXPECT_TRUE(groups[0].bands[0].passed);
    EXPECT_EQ(groups[0].bands[1].n, 1);
    EXPECT_EQ(groups[0].bands[1].one_sided, 1);
    EXPECT_FALSE(groups[0].bands[1].passed);
    EXPECT_EQ(failed_bands(groups), 1);

    band_figure gain_db_wide{};
    ASSERT_TRUE(band_figure_named("gain_db_wide", gain_db_wide));
    const check_rule wide{DEFAULT_KEY, gain_db_wide, {0.1}};
    const std::vector<group_difference> none =
        check_groups(check_against_baseline(base, now, wide), {}, wide);
    EXPECT_EQ(none[0].bands[0].n, 0);
    EXPECT_FALSE(none[0].bands[0].has_mean);
    EXPECT_FALSE(none[0].bands[0].passed);
}
