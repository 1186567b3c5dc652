#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "across_runs/page/page_groups.h"
#include "across_runs/page/report_page.h"
#include "across_runs/records_options.h"

namespace lorvenk::across_runs {

// A figure as the page's script reads it: a whole number of millionths of a dB, the digits
// "%+.6f" prints; or one of these for what is not such a number.
constexpr std::int32_t NONE = INT32_MIN;
constexpr std::int32_t MINUS_INFINITY = INT32_MIN + 1;
constexpr std::int32_t NOT_A_NUMBER = INT32_MIN + 2;
constexpr std::int32_t MINUS_ZERO = INT32_MIN + 3; // "-0.000000"
constexpr std::int32_t EXACT = INT32_MIN + 4;      // too large: its text is sent beside
constexpr std::int32_t PLUS_INFINITY = INT32_MAX;
constexpr std::int64_t LARGEST = INT32_MAX - 1;

// The millionths of a figure as "%.6f" prints it; false (and EXACT) where they do not fit.
bool figure_millionths(const recorded_figure& f, std::int32_t& out);

// The longest folder prefix ("data/verB/") that every name has, or "".
std::string common_folder(const std::vector<recorded_run>& runs, std::string recorded_run::*name);

// `text` as a JSON string whose characters are the ones the page shows: markup characters
// escaped so that nothing can end the script element that holds it, a control character or a
// byte that is not valid UTF-8 shown as \xNN, as the page's text shows it.
void append_json_text(std::string& out, const std::string& text);

// The runs as the page's script reads them, in one <script type="application/json"
// id="run-data"> element, a list per field so that a page of many runs stays small and quick
// to read: every run's band table ("t"), group ("g"), names without the common folders ("r",
// "p") and tags ("k"); its figures ("f": per run, band and figure that any run has, as 32-bit
// millionths of a dB in base64, with the text of those too large beside in "fx"); and with a
// baseline, the differences ("d", "dx", none for a run without a pair, listed in "u"), the
// bands beyond the tolerance ("x": run, band, ...) and the baseline's figure where the figure
// less the difference does not give it back ("w").
void append_run_data(whole_output& page, const report_input& in, const band_tables& tables,
                     const std::vector<std::size_t>& group_of_run);

} // namespace lorvenk::across_runs
