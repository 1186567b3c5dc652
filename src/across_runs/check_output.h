#pragma once

#include <string>

#include "across_runs/baseline_check.h"

namespace lorvenk::across_runs {

// The key of a record as the check shows it: its reference and processed file names, or
// its key tags as NAME=VALUE (NAME alone for a tag it does not have), separated by spaces.
std::string key_text(const recorded_run& run, const pairing_key& key);

// The lines of the check for the console: one per band beyond its tolerance
// ("KEY, band B (LOW-HIGH Hz): baseline X, now Y, difference D"), one per record on one side
// only, and a last line with the counts.
std::string format_check_lines(const check_outcome& outcome, const pairing_key& key);

// What the JUnit file names besides the outcome.
struct junit_context {
    const char* baseline_path;
    band_figure figure;
    const char* tolerance; // as given
    bool allow_missing;
    const char* timestamp; // UTC, "YYYY-MM-DDTHH:MM:SS"
    const char* hostname;
};

// JUnit XML: one testsuite with one testcase per pair, holding one failure per band beyond
// its tolerance; then one testcase per record on one side only, failed, or skipped where
// missing records are allowed.
std::string format_check_junit(const check_outcome& outcome, const pairing_key& key,
                               const junit_context& context);

} // namespace lorvenk::across_runs
