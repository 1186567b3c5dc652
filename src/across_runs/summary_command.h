#pragma once

#include "across_runs/subcommand_result.h"

// lorvenk summary: the words after "summary". Status 1 for records that cannot be read or a
// malformed line, with nothing on standard output.
subcommand_result run_summary(int argc, const char* const* argv);
