#pragma once

namespace lorvenk::across_runs {

// The style sheet and script of the report page, as written in report_assets/, and the
// SHA-256 of the script (64 hex digits) that lets the page's security policy allow it alone.
extern const char* const REPORT_STYLE;
extern const char* const REPORT_SCRIPT;
extern const char* const REPORT_SCRIPT_SHA256;

} // namespace lorvenk::across_runs
