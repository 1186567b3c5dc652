#pragma once

#include "across_runs/subcommand_result.h"

namespace lorvenk::across_runs {

// lorvenk summary: the words after "summary". Status 1 for records that cannot be read or a
// malformed line, with nothing on standard output.
subcommand_result run_summary_command(int argc, const char* const* argv);

} // namespace lorvenk::across_runs
