#pragma once

#include <cstdio>

// Exit statuses of the tool.
constexpr int EXIT_COMPLETE = 0;
constexpr int EXIT_FAILED_RUN = 1;
constexpr int EXIT_USAGE = 2;

void write_banner(std::FILE* out);
void write_usage(std::FILE* out);

// Prints the usage text and ends the process with the usage status.
[[noreturn]] void print_usage();
