#pragma once

#include "app/subcommand.h"

// lorvenk report: one self-contained HTML page of the runs of records files.
subcommand_result run_report(int argc, const char* const* argv);
