#include "report/locked_append.h"

#include <cerrno>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report/held_signals.h"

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

} // namespace

bool append_locked_and_close(std::FILE* file, const std::string& header_when_empty,
                             const std::string& text) {
    bool ok = std::fflush(file) == 0;
    const int fd = fileno(file);
    // A filesystem without locks still gets its append; the lock only orders concurrent runs.
    const bool locked = ::flock(fd, LOCK_EX) == 0;
    // Taken after the lock, so that waiting for another run can still be interrupted.
    held_signals held;
    hold_signals(held);
    struct stat before {};
    const bool stated = ::fstat(fd, &before) == 0;
    const bool sized = locked && stated && S_ISREG(before.st_mode);
    const bool with_header = !header_when_empty.empty() && stated && before.st_size == 0;
    const std::string whole = with_header ? header_when_empty + text : std::string();
    const std::string& out = with_header ? whole : text;  // still one write
    if (!write_all(fd, out.data(), out.size())) {
        ok = false;
        // A write that stopped part-way (a full disk, a quota) is taken back, so that no torn
        // entry or record stays. Only under the lock: without it another run may have appended
        // since.
        if (sized) {
            [[maybe_unused]] const int undone = ::ftruncate(fd, before.st_size);
        }
    }
    release_signals(held);
    if (locked) {
        ::flock(fd, LOCK_UN);
    }
    return std::fclose(file) == 0 && ok;
}
