#pragma once

#include <cstddef>
#include <cstdio>

namespace lorvenk::readers {

// Copies up to `len` first bytes of a stream that nothing has read from yet, without taking
// them from it, so that whoever reads it next still starts at its first byte: a regular file
// is read at its position, a pipe is copied with tee(2). Returns the bytes copied; fewer than
// `len` when the stream is shorter, and 0 for a stream that cannot be looked into (a terminal,
// a socket) or on an error, which the first real read then meets.
std::size_t peek_stream_head(std::FILE* file, unsigned char* head, std::size_t len);

// Whether the stream can be positioned (a regular file); a pipe cannot.
bool stream_is_seekable(std::FILE* file);

} // namespace lorvenk::readers
