#include "report/locked_append.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, data, size);
        if (wrote < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
    return true;
}

bool is_empty(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_size == 0;
}

} // namespace

bool append_locked_and_close(std::FILE* file, const std::string& header_when_empty,
                             const std::string& text) {
    bool ok = std::fflush(file) == 0;
    const int fd = fileno(file);
    // A filesystem without locks still gets its append; the lock only orders concurrent runs.
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    if (!header_when_empty.empty() && is_empty(fd)) {
        const std::string whole = header_when_empty + text;  // still one write
        ok = write_all(fd, whole.data(), whole.size()) && ok;
    } else {
        ok = write_all(fd, text.data(), text.size()) && ok;
    }
    if (locked) {
        ::flock(fd, LOCK_UN);
    }
    return std::fclose(file) == 0 && ok;
}
