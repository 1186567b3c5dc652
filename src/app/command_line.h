#pragma once

#include <cstdio>

#include "app/option_reader.h"
#include "app/run_setup.h"
#include "run/run_fault.h"

namespace lorvenk::app {

// Walks the options as read, in order, opening each input and locating each output as its option
// is read, and echoing it to `console`. A repeated option closes what it replaces; the last
// occurrence wins. Only after the walk, and only when no output is the same file as another
// file of the run, are the results and record files created; the trace and picture are
// left to the run (see run_setup). fault::none when the run can go on, fault::help when the
// usage text was asked for, else the fault whose message is still to be shown (the echoes
// of the options read before it are on the console already).
run::run_fault parse_command_line(const command_line& line, run_setup& setup, std::FILE* console);

} // namespace lorvenk::app
