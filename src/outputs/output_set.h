#pragma once

#include <string>
#include <sys/types.h>

#include "outputs/held_signals.h"
#include "outputs/undoable_write.h"

namespace lorvenk::outputs {

// The files one run appends to (the results file, the CSV and the JSON Lines file), changed
// as one: every text is appended, or none is. The texts are formatted before the set is
// locked, so nothing is left to fail half-way but the writes themselves.
constexpr int MAX_APPENDED = 3;

struct appended_output {
    int fd;                    // opened for appending; the set neither opens nor closes it
    const std::string* text;   // what the run appends
    const std::string* header; // nullptr, or the line that starts the file: written before
                               // `text` into an empty file
    bool header_required;      // and required at the start of one that is not empty
    // Filled in while the set is appended.
    bool locked;
    file_mark before; // a regular file's size, taken under its lock: a take-back cuts to it
    bool appended;
};

struct output_set {
    appended_output out[MAX_APPENDED];
    int count;
    held_signals held;
    bool holding; // the ending signals are held from the first append to release_output_set
};

enum class set_status {
    done,
    locked_elsewhere, // a lock was not had within the time allowed
    other_header,     // a file does not start with the header it must have
    write_failed,
};

// What became of the set; `index` is the output it names, for the faults only.
struct set_result {
    set_status status;
    int index;
};

void add_appended_output(output_set& set, int fd, const std::string* text,
                         const std::string* header = nullptr, bool header_required = true);

// Takes an exclusive lock on every output, in the order of their device and inode numbers, so
// that runs sharing files in any roles never hold each other up in a circle. A lock held
// elsewhere is tried again until `timeout_s` seconds have passed since the first try. A file
// that cannot be locked at all (a file system without locks) is appended unlocked.
set_result lock_output_set(output_set& set, double timeout_s);

// With the ending signals held, checks every header and then appends every text, each in one
// write. A write that fails takes back every append made so far (a regular file is cut back to
// its size before it; bytes that went into a pipe or terminal stay). The signals stay held
// and the appends stay takeable until release_output_set.
set_result append_output_set(output_set& set);

// Cuts every regular file appended to back to its size before the append.
void take_back_output_set(output_set& set);

// Unlocks every output and lets the held signals act.
void release_output_set(output_set& set);

enum class header_check {
    matches, // the file starts with the header
    empty,   // the file is empty (or not a regular file): the header is still to come
    differs,
    unreadable, // the file cannot be read back: nothing is known
};

// Whether the regular file behind `fd` starts with `header`. Opened for appending only, the
// file is read through a descriptor of its own.
header_check check_header(int fd, const std::string& header);

// Takes a shared lock on `fd` within `timeout_s` seconds, checks its header and unlocks it:
// a check that no append made at that moment can tear. `locked_elsewhere` when the lock was
// not had in time.
set_status check_header_now(int fd, const std::string& header, double timeout_s);

} // namespace lorvenk::outputs
