#pragma once

#include <cstdio>

#include "app/option_reader.h"

namespace lorvenk::app {

// Where the tool's text goes, decided from the command line before anything is printed.
struct console_plan {
    std::FILE* text;   // banner, echoes, frame counter, "Done."; nullptr: nowhere (-q)
    std::FILE* faults; // a failed run's message, and the usage text after it
};

// Without -q and without "-" as an output, everything goes to standard output, as it always
// has. With "-" as an output that may be standard output, standard output carries that data
// alone, so the text goes to standard error. With -q only a failure's message is printed,
// to standard error. The options are taken as the walk takes them, up to where it would stop
// on a malformed word; the last of a repeated output counts.
console_plan plan_console(const command_line& line);

bool is_standard_output(const char* path);

// "-" as -i, -o or -v: standard input.
bool is_standard_input(const char* path);

} // namespace lorvenk::app
