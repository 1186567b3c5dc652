#pragma once

#include <string>
#include <vector>

namespace lorvenk::app {

// Every option of every command, as the option tables give them: the measuring command's
// (`command` empty) and those of summary, check and report. The bash completion and the test
// of the manual pages are made from this list, so neither falls behind the tables.

enum class listed_value {
    none, // a flag
    file, // a path follows
    text, // any other value follows
};

struct listed_option {
    std::string command; // "", "summary", "check" or "report"
    std::string name;    // "-i", "--reference", "--tolerance"
    listed_value value;
};

std::vector<listed_option> every_option();

// The subcommands, in the order the tool's help names them.
std::vector<std::string> subcommand_names();

// A bash completion script for `lorvenk`: every option of the command at hand, file names
// after an option that takes a file, and the subcommands as the first word.
std::string bash_completion();

} // namespace lorvenk::app
