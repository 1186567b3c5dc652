#pragma once

#include <string>
#include <vector>

#include "across_runs/recorded_run.h"

namespace lorvenk::across_runs {

// One thing the runs are grouped by (one --by).
enum class grouping_kind {
    everything,       // one group of every run, named "all"
    tag,              // one group per value of a tag
    processed_folder, // one group per folder of the processed file, as given
};

struct grouping {
    grouping_kind kind;
    std::string tag; // for grouping_kind::tag
};

// What the runs are grouped by: each --by in the order given, the groups being their
// combinations. Empty: one group of every run, "all".
using grouping_list = std::vector<grouping>;

// The text that joins the parts of a group's name: "A · 16000", "A · bark at 16 kHz (22 bands)".
constexpr const char* NAME_JOINER = " \xC2\xB7 ";

// A group's name. Grouped by one tag, a run without it is in the group with no name; grouped by
// several, a missing part is "-" and the group has a name unless every part is missing.
struct group_name {
    bool named;
    std::string text;
};

// The folder part of a path as given: "a/b/x.raw" is in "a/b", "x.raw" in ".", "/x.raw" in
// "/".
std::string folder_of(const std::string& path);

// The name part of a path as given: "a/b/x.raw" is "x.raw".
std::string file_name_of(const std::string& path);

group_name group_of(const recorded_run& run, const grouping_list& by);

// The band table of a run for people: "bark at 16 kHz (22 bands)", or for a table that no
// preset named, "bands up to 8000 Hz at 16 kHz (2 bands)".
std::string band_table_name(const recorded_run& run);

// The runs of one group, all with one band table, each in reading order. A group of the
// --by values whose runs have several band tables is split into one group per table, and
// each part's name ends in its table: "A · bark at 48 kHz (24 bands)".
struct run_group {
    group_name name;
    std::string band_table; // band_table_name of its runs
    bool split;             // the --by values' group had other band tables too
    std::vector<const recorded_run*> runs;
};

// The groups of `runs`: the --by values' groups, named ones in byte order of their names, the
// one without a name last; each split by band table, the parts in order of their lowest rate,
// then of their first run. No run, no group; no run is left out.
std::vector<run_group> group_runs(const std::vector<recorded_run>& runs, const grouping_list& by);
std::vector<run_group> group_runs(const std::vector<const recorded_run*>& runs,
                                  const grouping_list& by);

} // namespace lorvenk::across_runs
