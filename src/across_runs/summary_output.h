#pragma once

#include <string>
#include <vector>

#include "across_runs/band_summary.h"
#include "across_runs/run_groups.h"

namespace lorvenk::across_runs {

enum class summary_form {
    text, // an aligned table for people
    csv,  // a header line and one row per group, band and figure
    json, // JSON Lines: one object per group, band and figure
};

// A group with its figures, as summarise_group gives them.
struct summarised_group {
    const run_group* group;
    std::vector<figure_summary> figures;
};

// The columns, in every form: group, band, low_hz, high_hz, figure, runs, mean, std, min,
// max. Figures with 6 decimals, an infinity as "-inf" (a JSON text, as the records write it);
// edges as the records write them. A figure no run has, and a spread that does not exist
// (of infinities), is "-" in the table, empty in CSV and null in JSON; so is the group of the
// runs without the tag grouped by.
std::string format_summary(const std::vector<summarised_group>& groups, summary_form form);

// The columns of every form, by name.
constexpr int SUMMARY_COLUMN_COUNT = 10;
extern const char* const SUMMARY_COLUMNS[SUMMARY_COLUMN_COUNT];

// The cells of one line of the text table, the names as the records hold them (control
// characters not yet shown as \xNN); what does not exist is "-".
std::vector<std::string> summary_cells(const group_name& group, const figure_summary& s);

} // namespace lorvenk::across_runs
