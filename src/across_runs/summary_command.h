#pragma once

#include <span>

#include "across_runs/subcommand_result.h"
#include "across_runs/subcommand_words.h"

namespace lorvenk::across_runs {

// lorvenk summary: the words after "summary". Status 1 for records that cannot be read or a
// malformed line, with nothing on standard output.
subcommand_result run_summary_command(int argc, const char* const* argv);

// The options of `lorvenk summary`, as its command line reads them.
std::span<const subcommand_option> summary_options();

} // namespace lorvenk::across_runs
