#pragma once

#include <climits>
#include <cstdio>

namespace lorvenk::outputs {

// A trace or picture that replaces its file whole: written under a temporary name in the
// target's folder and renamed over the target once the run has completed, so that a failed
// or interrupted run leaves the earlier file as it was. Until then the temporary file is
// removed by any exit of the process and by the signals that end it.
struct replaced_file {
    char target[PATH_MAX]; // where the file goes; symbolic links resolved
    char temp[PATH_MAX];
    bool pending; // `temp` exists and is not yet renamed
    int slot;     // where the exit's cleanup keeps a copy of `temp`; -1: none
};

enum class replace_way {
    whole,    // a temporary file renamed over the target at the end
    in_place, // a device, a FIFO, or a folder that allows no new file: written where it is
    unknown,  // the system could not tell (no memory): the file is not to be touched
};

// How a located output file can be written: `fd` is the file opened while the options were
// read, or -1 when it does not exist yet.
replace_way way_to_replace(const char* path, int fd);

// Creates the temporary file for `path` (existing or not) and hands it out as a stream,
// with the permissions the target has, or that a new file would get. nullptr when the
// temporary file cannot be created.
std::FILE* open_replacement(replaced_file& file, const char* path);

// Renames the temporary file over the target. False, with the temporary file removed,
// when that fails.
bool commit_replacement(replaced_file& file);

// Removes every temporary file not yet renamed. The cleanup keeps copies of the paths, never
// a replaced_file itself, so an owner may go at any time.
void discard_replacements();

} // namespace lorvenk::outputs
