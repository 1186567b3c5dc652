#include "failing_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/types.h>

namespace {

ssize_t read_until_failure(void* cookie, char* buf, std::size_t size) {
    auto* source = static_cast<failing_source*>(cookie);
    if (source->given >= source->good) {
        errno = EIO;
        return -1;
    }
    const std::size_t n = std::min(size, source->good - source->given);
    std::memset(buf, source->pattern, n);
    source->given += n;
    return static_cast<ssize_t>(n);
}

} // namespace

std::FILE* open_failing(failing_source& source) {
    cookie_io_functions_t io{};
    io.read = read_until_failure;
    return fopencookie(&source, "rb", io);
}
