#pragma once

#include <cstdio>

// Where the tool's text goes, decided from the command line before anything is printed.
struct console_plan {
    std::FILE* text;   // banner, echoes, frame counter, "Done."; nullptr: nowhere (-q)
    std::FILE* faults; // a failed run's message, and the usage text after it
};

// Without -q and without "-" as an output, everything goes to standard output, as it always
// has. With "-" as the results, CSV, JSON or trace file, standard output carries that data
// alone, so the text goes to standard error. With -q only a failure's message is printed,
// to standard error. The options are read as the walk reads them, up to where it would stop
// on a malformed word; the last of a repeated output counts.
console_plan plan_console(int argc, const char* const* argv);

// The letters whose file may be "-", standard output.
constexpr const char* STANDARD_OUTPUT_LETTERS = "tcjp";

bool is_standard_output(const char* path);

// "-" as -i, -o or -v: standard input.
bool is_standard_input(const char* path);
