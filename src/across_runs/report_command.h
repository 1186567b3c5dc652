#pragma once

#include "across_runs/subcommand_result.h"

namespace lorvenk::across_runs {

// lorvenk report: one self-contained HTML page of the runs of records files.
subcommand_result run_report_command(int argc, const char* const* argv);

} // namespace lorvenk::across_runs
