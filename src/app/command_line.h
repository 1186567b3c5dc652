#pragma once

#include <cstdio>

#include "app/run_setup.h"

enum class command_line_status {
    ok,
    help,           // -h or --help as the first argument: the usage text follows, no fault
    usage,          // malformed or incomplete: the usage text follows
    bad_rate,       // its message is printed; the usage text follows
    bad_bands,      // its message is printed; the usage text follows
    bad_channel,    // its message is printed; the usage text follows
    open_failed,    // its message is printed
};

// Walks the options in order, opening each file as its option is read and echoing it to
// `console`. A repeated option closes the stream it replaces; the last occurrence wins.
// On any status but ok, the streams opened so far stay in `setup`.
command_line_status parse_command_line(int argc, const char* const* argv, run_setup& setup,
                                       std::FILE* console);

// Closes every stream still open in `setup`.
void close_streams(run_setup& setup);
