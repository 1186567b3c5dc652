#pragma once

#include <string>

#include "app/run_fault.h"

// The tool's own message for `f`, as its fault table prints it, without the usage text that
// follows a command-line fault on the console and without the final line ends.
std::string tool_message(const run_fault& f);
