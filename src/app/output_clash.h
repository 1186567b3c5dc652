#pragma once

#include "app/option_table.h"
#include "outputs/file_identity.h"

namespace lorvenk::app {

// The files of a run, NAMED_FILE_SLOTS of them, in the order of NAMED_FILES: the inputs
// (-i, -o, -v, --pairs), then the outputs (-t, -c, -j, -p, -g).
struct named_file {
    const char* path; // nullptr where the option was not given
    outputs::file_identity id;
};

struct file_clash {
    bool found;
    const option_spec* earlier; // in the order above
    const option_spec* later;
    const char* path; // as given to the later option
};

// The first pair that must not name one file: an output and any other file of the run, or
// two inputs that are one stream which cannot be read twice (a pipe, a FIFO, a terminal).
// The same regular file as two inputs is fine: measuring a file against itself is the
// identity measurement.
file_clash first_clash(const named_file (&files)[NAMED_FILE_SLOTS]);

} // namespace lorvenk::app
