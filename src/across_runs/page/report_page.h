#pragma once

#include <string>
#include <vector>

#include "across_runs/baseline_check.h"
#include "across_runs/recorded_run.h"
#include "across_runs/records_options.h"
#include "across_runs/run_groups.h"
#include "across_runs/summary_output.h"

namespace lorvenk::across_runs {

// The check against a baseline that a report shows.
struct report_check {
    const char* baseline_path;
    const char* tolerance; // as given
    const check_rule* rule;
    const check_outcome* outcome;
};

struct report_input {
    const std::vector<const char*>* paths; // the records files, as named
    const std::vector<recorded_run>* runs; // in reading order
    const grouping_list* by;
    const std::vector<summarised_group>* groups;
    band_figure figure;        // the figure the plots, the runs table and the check show
    const report_check* check; // nullptr without a baseline
};

// The report as one HTML page that needs nothing else: its style, script and pictures are
// inline, and the text read from records is escaped wherever it appears. The runs table is
// <table id="runs"> with one <tbody> per run, filtered by <input id="filter">.
// It is written into `page` as it is made.
void write_report_page(whole_output& page, const report_input& in);

} // namespace lorvenk::across_runs
