#pragma once

namespace lorvenk::readers {

// The sampling rate the header of the audio file at `path` gives, read without touching any
// stream of the run; 0 for a file that is no audio file by its first bytes (raw samples), one
// that libsndfile cannot open, and for anything but a regular file (standard input, a pipe),
// whose bytes a look would take away.
int header_rate_of(const char* path);

} // namespace lorvenk::readers
