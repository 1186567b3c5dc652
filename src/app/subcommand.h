#pragma once

namespace lorvenk::app {

// The commands that work on records of earlier runs, chosen by the first word: "summary",
// "check" and "report". Any other first word leaves the command line to the measurement.
bool is_subcommand(const char* word);

// Runs the subcommand named by argv[1] and gives its exit status: 0 done (or help shown),
// 1 failed (see each command), 2 a malformed command line.
int run_subcommand(int argc, const char* const* argv);

} // namespace lorvenk::app
