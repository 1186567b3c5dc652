#pragma once

#include <climits>
#include <sys/types.h>

namespace lorvenk::outputs {

// Which file a command-line path names, so that two paths to one file (a symbolic link, a
// hard link, /dev/stdout) are known to be one. A file that does not exist yet is known by
// its folder and its name, which is where it would be created.
struct file_identity {
    bool known;    // false: nothing was named
    bool exists;   // false: `dev` and `ino` are the folder's and `name` is set
    bool seekable; // a regular file or a device that keeps an offset; false for a
                   // pipe, a FIFO, a socket or a terminal
    dev_t dev;
    ino_t ino;
    char name[NAME_MAX + 1];
};

// The identity of an open descriptor.
bool identity_of_descriptor(int fd, file_identity& id);

// The identity of a path whose file is missing: symbolic links to nowhere are followed to
// the name that opening for creation would create. Also writes the folder into `folder`
// (capacity PATH_MAX). False when the folder cannot be found or the path ends in a name
// that cannot be created ("", "." or "..").
bool identity_of_missing(const char* path, file_identity& id, char* folder);

// The identity of the file at `path`, followed through symbolic links; a missing file's as
// identity_of_missing gives it. False when neither can be had.
bool identity_of_path(const char* path, file_identity& id);

// Both name the same file, or the same file still to be created.
bool same_file(const file_identity& a, const file_identity& b);

} // namespace lorvenk::outputs
