#pragma once

#include <cstdio>

#include "app/run_setup.h"

enum class command_line_status {
    ok,
    help,        // -h or --help as the first argument: the usage text follows, no fault
    usage,       // malformed or incomplete: the usage text follows
    bad_rate,    // its message is printed; the usage text follows
    bad_bands,   // its message is printed; the usage text follows
    open_failed, // its message is printed
    clash,       // two options name one file; its message is printed
};

// Walks the options in order, opening each input and locating each output as its option
// is read, and echoing it to `console`. A repeated option closes what it replaces; the last
// occurrence wins. Only after the walk, and only when no output is the same file as another
// file of the run, are the results and record files created; the trace and picture are
// left to the run (see run_setup). On any status but ok, what was opened so far stays in
// `setup`.
command_line_status parse_command_line(int argc, const char* const* argv, run_setup& setup,
                                       std::FILE* console);

// Closes every stream and descriptor still open in `setup`.
void close_streams(run_setup& setup);
