#include "readers/stream_head.h"

#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "readers/read_at.h"
#include "readers/read_retry.h"

namespace lorvenk::readers {

namespace {

std::size_t peek_regular(int fd, unsigned char* head, std::size_t len) {
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at < 0) {
        return 0;
    }
    return read_at(fd, head, len, at);
}

// Duplicates what the pipe holds into a pipe of our own and reads the copy back. tee() gives
// at most what is in the pipe now, so while that is short of `len` and a writer is still
// there (no POLLHUP), wait a moment for the rest.
std::size_t peek_pipe(int fd, unsigned char* head, std::size_t len) {
    int copy[2];
    if (pipe2(copy, O_CLOEXEC) != 0) {
        return 0;
    }
    std::size_t got = 0;
    for (;;) {
        pollfd watch{fd, POLLIN, 0};
        const bool writer_gone = poll(&watch, 1, 0) == 1 && (watch.revents & POLLHUP) != 0;
        const ssize_t n = tee(fd, copy[1], len, 0);
        if (n < 0 && errno == EINTR && retry_interrupted_read()) {
            continue;
        }
        got = 0;
        while (n > 0 && got < static_cast<std::size_t>(n)) {
            const ssize_t r = read(copy[0], head + got, static_cast<std::size_t>(n) - got);
            if (r < 0 && errno == EINTR && retry_interrupted_read()) {
                continue;
            }
            if (r <= 0) {
                break;
            }
            got += static_cast<std::size_t>(r);
        }
        if (n <= 0 || got >= len || writer_gone) {
            break;
        }
        const timespec pause{0, 1000000};
        if (nanosleep(&pause, nullptr) != 0 && errno == EINTR && !retry_interrupted_read()) {
            break;
        }
    }
    close(copy[0]);
    close(copy[1]);
    return got;
}

} // namespace

std::size_t peek_stream_head(std::FILE* file, unsigned char* head, std::size_t len) {
    const int fd = file == nullptr ? -1 : fileno(file);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        return 0;
    }
    if (S_ISREG(st.st_mode)) {
        return peek_regular(fd, head, len);
    }
    if (S_ISFIFO(st.st_mode)) {
        return peek_pipe(fd, head, len);
    }
    return 0;
}

bool stream_is_seekable(std::FILE* file) {
    const int fd = file == nullptr ? -1 : fileno(file);
    struct stat st {};
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace lorvenk::readers
