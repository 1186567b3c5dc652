#pragma once

#include <cstdio>

#include "run/run_fault.h"

// Exit statuses of the tool.
constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_FAILED_RUN = 1;
constexpr int EXIT_USAGE = 2;

void write_banner(std::FILE* out);
// Prints the usage text; the caller decides how the run ends.
void print_usage(std::FILE* out);

// Prints the fault's message, and the usage text where it follows, to `console`, and gives
// the exit status of the run.
int report_fault(const run_fault& f, std::FILE* console);
