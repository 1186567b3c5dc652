#pragma once

#include <string>
#include <vector>

#include "across_runs/recorded_run.h"
#include "across_runs/run_groups.h"
#include "across_runs/summary_output.h"

namespace lorvenk::across_runs {

// How group g is drawn: colours that colour-blind readers tell apart, and a dash pattern
// and a marker shape of its own as well, so that no group rests on its colour alone.
struct group_style {
    const char* colour;
    const char* dash; // a stroke-dasharray; "" for a solid line
    int marker;       // one of GROUP_MARKER_COUNT shapes
};
constexpr int GROUP_MARKER_COUNT = 7;
group_style style_of_group(int g);

// Every run's `figure` of every band of the group's band table, a dot per run on one strip
// per band, with the mean, the mean +- one standard deviation and the minimum to maximum
// marked. An inline SVG element.
std::string strip_plot(const summarised_group& group, int g, band_figure figure);

// The mean `figure` of every group and band as a step plot over a logarithmic frequency
// axis, every band numbered, one line per group and a legend naming each group. An inline
// SVG element.
std::string means_plot(const std::vector<summarised_group>& groups, band_figure figure);

} // namespace lorvenk::across_runs
