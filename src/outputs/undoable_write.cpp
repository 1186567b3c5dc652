#include "outputs/undoable_write.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace lorvenk::outputs {

file_mark mark_file(int fd) {
    struct stat st {};
    const bool stated = ::fstat(fd, &st) == 0;
    return file_mark{stated && S_ISREG(st.st_mode), stated ? st.st_size : 0};
}

void cut_back(int fd, const file_mark& mark) {
    if (mark.sized) {
        [[maybe_unused]] const int undone = ::ftruncate(fd, mark.size);
    }
}

bool write_all(int fd, const std::string* first, const std::string& second) {
    iovec pieces[2] = {
        {const_cast<char*>(first != nullptr ? first->data() : ""),
         first != nullptr ? first->size() : 0},
        {const_cast<char*>(second.data()), second.size()},
    };
    iovec* next = pieces;
    int left = 2;
    while (left > 0) {
        if (next->iov_len == 0) {
            ++next;
            --left;
            continue;
        }
        const ssize_t wrote = ::writev(fd, next, left);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        auto done = static_cast<std::size_t>(wrote);
        while (left > 0 && done >= next->iov_len) {
            done -= next->iov_len;
            ++next;
            --left;
        }
        if (left > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + done;
            next->iov_len -= done;
        }
    }
    return true;
}

} // namespace lorvenk::outputs
