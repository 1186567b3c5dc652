#pragma once

#include <cstddef>
#include <cstdio>

// A stream that hands out `good` bytes of the constant `pattern`, then fails every read with
// EIO: a read error part-way, which a reader must never take for the end of the signal.
struct failing_source {
    std::size_t good;
    std::size_t given;
    unsigned char pattern;
};

// Opens `source` for reading; the stream reads through it, so it must outlive the stream.
std::FILE* open_failing(failing_source& source);
