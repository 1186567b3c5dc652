#pragma once

#include <string>
#include <vector>

#include "across_runs/baseline_check.h"
#include "across_runs/group_check.h"
#include "across_runs/records_options.h"

namespace lorvenk::across_runs {

// The lines of the check for the console: one per band beyond its tolerance
// ("KEY, band B (LOW-HIGH Hz): baseline X, now Y, difference D"), one per record on one side
// only, and a last line with the counts.
std::string format_check_lines(const check_outcome& outcome, const pairing_key& key);

// The lines of the group check: one per group and band ("GROUP, band B (LOW-HIGH Hz): n N,
// mean difference D, 95 % interval [L, H], tolerance T, pass"), one per record on one side
// only, and a last line with the counts.
std::string format_group_lines(const std::vector<group_difference>& groups,
                               const check_outcome& outcome, const pairing_key& key);

// The group check as JSON Lines: one object per group, band and figure, with the keys group,
// band, low_hz, high_hz, figure, n, mean_difference, ci_low, ci_high, tolerance and passed.
std::string format_group_json(const std::vector<group_difference>& groups);

// What the JUnit file names besides the outcome.
struct junit_context {
    const char* baseline_path;
    band_figure figure;
    const char* tolerance; // as given
    bool allow_missing;
    const char* timestamp; // UTC, "YYYY-MM-DDTHH:MM:SS"
    const char* hostname;
};

// JUnit XML into `out`, one testsuite: one testcase per pair and band (classname the pair's key,
// name the band and its edges), holding one failure where the band is beyond its tolerance; then
// one testcase per record on one side only, failed, or skipped where missing records are
// allowed. Records that cannot be paired for an ambiguous key are one failed testcase.
void write_check_junit(whole_output& out, const check_outcome& outcome, const check_rule& rule,
                       const junit_context& context);

// The same for the group check: one testcase per group and band (classname the group).
void write_group_junit(whole_output& out, const std::vector<group_difference>& groups,
                       const check_outcome& outcome, const pairing_key& key,
                       const junit_context& context);

} // namespace lorvenk::across_runs
