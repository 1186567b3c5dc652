#pragma once

#include <cstdio>
#include <string>

// Appends `text` to `file` (opened for appending) in one write under an exclusive lock,
// preceded by `header_when_empty` when the file is empty at that moment, then closes the
// stream. Deciding on the header under the lock means concurrent runs write it once.
// False when the write or the close failed; what a failed write appended part-way is cut
// off again while the lock is held.
bool append_locked_and_close(std::FILE* file, const std::string& header_when_empty,
                             const std::string& text);
