#pragma once

#include <span>

#include "across_runs/subcommand_result.h"
#include "across_runs/subcommand_words.h"

namespace lorvenk::across_runs {

// lorvenk report: one self-contained HTML page of the runs of records files.
subcommand_result run_report_command(int argc, const char* const* argv);

// The options of `lorvenk report`, as its command line reads them.
std::span<const subcommand_option> report_options();

} // namespace lorvenk::across_runs
