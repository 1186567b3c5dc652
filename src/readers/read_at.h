#pragma once

#include <cerrno>
#include <cstddef>
#include <sys/types.h>
#include <unistd.h>

namespace lorvenk::readers {

// Reads from `offset` of the file behind `fd`, without moving its position, until `len` bytes,
// its end or an error; a read that a signal interrupts is made again. Returns the bytes read.
inline std::size_t read_at(int fd, void* into, std::size_t len, off_t offset) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t got = 0;
    while (got < len) {
        const ssize_t n = ::pread(fd, bytes + got, len - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

} // namespace lorvenk::readers
