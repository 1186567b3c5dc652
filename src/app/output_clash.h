#pragma once

#include "app/file_identity.h"

// The files of a run in the order they are compared: -i, -o, -v, then -t, -c, -j, -p, -g.
constexpr int NAMED_FILE_SLOTS = 8;
constexpr int FIRST_OUTPUT_SLOT = 3;
constexpr const char* NAMED_FILE_LETTERS = "iovtcjpg";

struct named_file {
    const char* path; // nullptr where the option was not given
    file_identity id;
};

struct file_clash {
    bool found;
    char earlier; // option letters, in the order above
    char later;
    const char* path; // as given to the later option
};

// The first pair that must not name one file: an output and any other file of the run, or
// two inputs that are one stream which cannot be read twice (a pipe, a FIFO, a terminal).
// The same regular file as two inputs is fine: measuring a file against itself is the
// identity measurement.
file_clash first_clash(const named_file (&files)[NAMED_FILE_SLOTS]);
