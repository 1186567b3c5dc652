#pragma once

#include <vector>

#include "across_runs/baseline_check.h"
#include "across_runs/run_groups.h"

namespace lorvenk::across_runs {

// The paired differences of one band over the pairs of a group.
struct band_mean_difference {
    int band;
    double low_hz;
    double high_hz;
    band_figure figure;
    int n;                  // the pairs with the figure on both sides
    int one_sided;          // the pairs with the figure on one side only: they fail the band
    bool has_mean;          // false for no pair, or for infinities of both signs
    double mean_difference; // new - baseline, summed in ascending order and divided by n
    // The 95 % confidence interval of the mean from the t distribution over the pairs: the
    // mean -+ t(0.975, n - 1) s / sqrt(n), s with n - 1 in its denominator. Only for n >= 2
    // and a finite mean; an infinite mean is its own interval.
    bool has_interval;
    double ci_low;
    double ci_high;
    double tolerance;
    bool passed; // a mean whose size, rounded to 6 decimals, is within the tolerance, and no
                 // pair with the figure on one side only
};

// The check of one group: the new records' group, and its pairs.
struct group_difference {
    run_group group;
    std::vector<const checked_pair*> pairs; // in the order of the new records
    std::vector<band_mean_difference> bands;
};

// The mean paired differences of every group × band: the pairs are grouped by their new
// records (`by` as summary groups runs, so also by band table).
std::vector<group_difference> check_groups(const check_outcome& outcome, const grouping_list& by,
                                           const check_rule& rule);

// The figures of one band from its differences (a pair of one-sided figures aside), the same
// for the differences in any order.
band_mean_difference mean_difference_of(std::vector<double> differences);

// The bands of all groups that failed.
int failed_bands(const std::vector<group_difference>& groups);

} // namespace lorvenk::across_runs
