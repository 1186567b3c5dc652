#pragma once

#include <vector>

#include "across_runs/recorded_run.h"
#include "across_runs/run_groups.h"

namespace lorvenk::across_runs {

// The spread of one figure of one band over the runs of a group.
struct figure_summary {
    int band;
    double low_hz;
    double high_hz;
    band_figure figure;
    int runs;    // the runs whose figure exists; 0: the figures below do not exist
    double mean; // the sum in reading order, divided by `runs`
    double std;  // with runs - 1 in its denominator; 0 for one run
    double min;
    double max;
};

// For every band of the group's band table, in order, and for every figure that any of the
// group's runs has for that band (gain_db always), its summary over `group.runs`.
std::vector<figure_summary> summarise_group(const run_group& group);

// The summary of the values alone.
figure_summary summarise_values(const std::vector<double>& values);

} // namespace lorvenk::across_runs
