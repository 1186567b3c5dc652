#pragma once

#include "across_runs/subcommand_result.h"

namespace lorvenk::across_runs {

// lorvenk check: the words after "check". Status 1 for bands beyond the tolerance, records
// on one side only (unless --allow-missing), records that cannot be read or a malformed line,
// or a JUnit file that cannot be written.
subcommand_result run_check_command(int argc, const char* const* argv);

} // namespace lorvenk::across_runs
