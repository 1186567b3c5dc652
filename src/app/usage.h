#pragma once

#include <cstdio>

#include "run/exit_status.h"
#include "run/run_fault.h"

namespace lorvenk::app {

void write_banner(std::FILE* out);
// Prints the usage text; the caller decides how the run ends.
void print_usage(std::FILE* out);

// Prints the fault's message, and the usage text where it follows, to `console`, and gives
// the exit status of the run.
int report_fault(const run::run_fault& f, std::FILE* console);

// The fault's reason, where it has one (the system's, for a file that could not be opened),
// on standard error, after the message that went to `console`.
void report_fault_reason(const run::run_fault& f, std::FILE* console);

} // namespace lorvenk::app
