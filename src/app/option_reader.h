#pragma once

#include <vector>

#include "app/option_table.h"

namespace lorvenk::app {

// One option of the command line, read at a word index: a letter ("-r", or "-rate": only the
// letter counts) or a long name ("--rate"), with its value as the next word or, for a long
// name, after "=" ("--rate=16000").
enum class option_kind {
    letter,      // `option` and, unless it is a flag, `value`
    not_option,  // a word that does not begin with "-", or a letter or name nobody knows
    no_value,    // an option that takes a value is the last word
    extra_value, // a long flag given a value after "=": "--quiet=1"
};

struct read_option_result {
    option_kind kind;
    const option_spec* option; // nullptr unless the word is an option the walk takes
    const char* value;         // nullptr for a flag
    int next;                  // the index of the word after the option
};

// Reads the option at argv[i], i < argc.
read_option_result read_option(int argc, const char* const* argv, int i);

// The command line, read once before anything acts on it. The options of a command line of
// ordinary length are held in the structure itself, so that reading it allocates nothing;
// the rest of a longer one go to `more`.
constexpr int HELD_OPTIONS = 64;

struct command_line {
    int argc;
    const char* const* argv;  // kept for the results entry, which echoes every word as given
    const option_spec* first; // -h or --version as the first argument; else nullptr
    // The options in order, up to and with the first read that is not a well-formed option
    // (kind other than `letter`), where the walk stops.
    int count;
    read_option_result held[HELD_OPTIONS];
    std::vector<read_option_result> more;

    const read_option_result& option(int at) const {
        return at < HELD_OPTIONS ? held[at] : more[static_cast<std::size_t>(at - HELD_OPTIONS)];
    }
};

// Allocates only for a command line of more than HELD_OPTIONS options (std::bad_alloc).
command_line read_command_line(int argc, const char* const* argv);

// The option names a file and was given an empty path: a usage fault.
bool names_no_file(const read_option_result& option);

} // namespace lorvenk::app
