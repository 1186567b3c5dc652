#pragma once

#include <string>
#include <vector>

#include "across_runs/baseline_check.h"
#include "across_runs/group_check.h"
#include "across_runs/recorded_run.h"
#include "across_runs/run_groups.h"

namespace lorvenk::across_runs {

// The band tables of the runs, each once in the order they first come, and which one each run
// has.
struct band_tables {
    std::vector<const recorded_run*> tables; // a run with each table
    std::vector<std::size_t> of_run;         // by run, in reading order
};
band_tables tables_of(const std::vector<recorded_run>& runs);

// What the page draws of one band of a group checked against its baseline: the group check's
// mean paired difference and its interval, and the spread and count of the pairs beyond.
struct band_difference {
    band_mean_difference mean; // as check --level groups gives it
    int pairs;                 // the group's pairs
    int finite;                // the pairs whose difference is a finite number
    double min;                // over those, where finite > 0
    double max;
    int pairs_beyond; // the pairs whose band is beyond the tolerance, as the per-run check counts
    bool beyond;      // the group check fails the band
};

// Per band of the group's band table, in order, from the group check of its pairs; `checked`
// is nullptr for a group none of whose runs has a pair, which draws no difference.
std::vector<band_difference> differences_of(const run_group& group, const group_difference* checked,
                                            const check_rule& rule);

// The group check of each of `groups` (the report's groups, as group_runs gives them);
// nullptr where none of a group's runs has a pair.
std::vector<const group_difference*> checks_of_groups(const std::vector<const run_group*>& groups,
                                                      const std::vector<group_difference>& checked);

} // namespace lorvenk::across_runs
