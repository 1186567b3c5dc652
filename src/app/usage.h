#pragma once

#include <cstdio>

// Exit statuses of the tool.
constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_FAILED_RUN = 1;
constexpr int EXIT_USAGE = 2;

void write_banner(std::FILE* out);
// Prints the usage text; the caller decides how the run ends.
void print_usage(std::FILE* out);
