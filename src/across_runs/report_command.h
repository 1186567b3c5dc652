#pragma once

#include "across_runs/subcommand_result.h"

// lorvenk report: one self-contained HTML page of the runs of records files.
subcommand_result run_report(int argc, const char* const* argv);
