#pragma once

#include <string>

#include "run/exit_status.h"

namespace lorvenk::across_runs {

// What a subcommand hands back to be printed, once all of its work is done: nothing is
// printed as if complete before every record has been read.
struct subcommand_result {
    int status;
    std::string out; // for standard output
    std::string err; // for standard error, written first
};

} // namespace lorvenk::across_runs
