#pragma once

#include <span>

#include "across_runs/subcommand_result.h"
#include "across_runs/subcommand_words.h"

namespace lorvenk::across_runs {

// lorvenk check: the words after "check". Status 1 for bands beyond the tolerance, records
// on one side only (unless --allow-missing), records that cannot be read or a malformed line,
// or a JUnit file that cannot be written.
subcommand_result run_check_command(int argc, const char* const* argv);

// The options of `lorvenk check`, as its command line reads them.
std::span<const subcommand_option> check_options();

} // namespace lorvenk::across_runs
