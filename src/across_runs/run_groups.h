#pragma once

#include <string>
#include <vector>

#include "across_runs/recorded_run.h"

namespace lorvenk::across_runs {

// What the runs are grouped by.
enum class grouping_kind {
    everything,       // one group of every run, named "all"
    tag,              // one group per value of a tag
    processed_folder, // one group per folder of the processed file, as given
};

struct grouping {
    grouping_kind kind;
    std::string tag; // for grouping_kind::tag
};

// A group's name; a run without the tag grouped by is in the group with no name.
struct group_name {
    bool named;
    std::string text;
};

// The folder part of a path as given: "a/b/x.raw" is in "a/b", "x.raw" in ".", "/x.raw" in
// "/".
std::string folder_of(const std::string& path);

group_name group_of(const recorded_run& run, const grouping& by);

// The runs of one group, each in reading order. The group's band table is the one most of
// its runs have (the earliest of equally many); the runs with another band table are left
// out of its figures.
struct run_group {
    group_name name;
    std::vector<const recorded_run*> runs;
    std::vector<const recorded_run*> left_out;
};

// The groups of `runs`, named ones in byte order of their names, the one without a name
// last. No run, no group.
std::vector<run_group> group_runs(const std::vector<recorded_run>& runs, const grouping& by);

} // namespace lorvenk::across_runs
