#pragma once

#include "app/option_table.h"

namespace lorvenk::app {

// The long names of the options, as GNU tools spell them: "--rate 16000" and "--rate=16000"
// both stand for "-r 16000".
struct long_option_word {
    const option_spec* option; // nullptr for a name nobody knows
    const char* value;         // the text after "=", or nullptr when there is no "="
};

// Reads `word`, which begins with "--". The name must be given in full.
long_option_word read_long_option(const char* word);

// The long name nearest to the `length` characters at `name`, for a name nobody knows: the
// one that the fewest letters added, dropped, changed or swapped make it, at most a third of
// its letters (rounded up) and at most 3; a name that begins only one long name is that one.
// nullptr when none is near enough.
const option_spec* nearest_long_option(const char* name, std::size_t length);

} // namespace lorvenk::app
