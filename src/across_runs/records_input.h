#pragma once

#include <string>
#include <vector>

#include "across_runs/recorded_run.h"

namespace lorvenk::across_runs {

// How a records file is named in messages: "standard input" for "-", else as given, its
// control characters as shown_text shows them.
std::string records_file_name(const std::string& source);

// Reads the records files in order ("-" is standard input) and appends their records to
// `runs`. On the first file that cannot be opened or read, or the first malformed line, it
// stops and `message` holds the message to print.
bool read_records_files(const std::vector<const char*>& paths, std::vector<recorded_run>& runs,
                        std::string& message);

// The file and line a record was read from, for a message: "r.jsonl, line 3".
std::string record_place(const recorded_run& run);

// `text` for a console line: control characters as \xNN, so that a name read from a record
// neither breaks the line nor reaches the terminal as a command.
std::string shown_text(const std::string& text);

// False when "-" is named more than once: standard input can be read once.
bool standard_input_once(const std::vector<const char*>& paths);

} // namespace lorvenk::across_runs
