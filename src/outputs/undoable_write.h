#pragma once

#include <string>
#include <sys/types.h>

namespace lorvenk::outputs {

// A write that can be taken back: the size a regular file had before it, and the write of
// every byte. Bytes that went into a pipe or a terminal cannot be taken back.
struct file_mark {
    bool sized; // a regular file whose size is known
    off_t size;
};

// The file behind `fd` as it is now.
file_mark mark_file(int fd);

// Cuts a regular file back to its marked size; anything else is left as it is.
void cut_back(int fd, const file_mark& mark);

// Writes every byte of `first` (nullptr: none) and then of `second`, going on after a short
// write or a signal. False when a write fails.
bool write_all(int fd, const std::string* first, const std::string& second);

} // namespace lorvenk::outputs
