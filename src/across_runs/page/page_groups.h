#pragma once

#include <string>
#include <vector>

#include "across_runs/baseline_check.h"
#include "across_runs/recorded_run.h"
#include "across_runs/run_groups.h"

// The groups of the page, each of one band table: a group whose runs have several band tables
// becomes one group per table, in the order the tables first come in it, each named by its
// group and its table ("amr · 10 bands, 0-16000 Hz"). Nothing is left out.
std::vector<run_group> split_by_band_table(const std::vector<run_group>& groups);

// "10 bands, 0-16000 Hz": a band table as the page names it.
std::string band_table_name(const recorded_run& run);

// The band tables of the runs, each once in the order they first come, and which one each run
// has.
struct band_tables {
    std::vector<const recorded_run*> tables; // a run with each table
    std::vector<std::size_t> of_run;         // by run, in reading order
};
band_tables tables_of(const std::vector<recorded_run>& runs);

// The paired differences (new - baseline) of one band over the pairs of a group.
struct band_difference {
    int band;
    double low_hz;
    double high_hz;
    int n;       // pairs whose difference is a finite number
    double mean; // the following exist where n > 0; the interval where n > 1
    double ci_low;
    double ci_high;
    double min;
    double max;
    double tolerance;
    int pairs_beyond; // pairs whose band is beyond the tolerance, as the check counts them
    bool beyond;      // the mean is beyond the tolerance, or a pair's difference is infinite
};

// Per band of the group's table, in order, the differences of its runs that have a pair.
std::vector<band_difference> group_differences(const run_group& group, const check_outcome& outcome,
                                               const check_rule& rule);
