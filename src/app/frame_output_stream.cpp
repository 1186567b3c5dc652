#include "app/frame_output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::FILE* stream_on(int fd) {
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd, "w");
    if (stream == nullptr) {
        ::close(fd);
    }
    return stream;
}

} // namespace

std::FILE* open_trace_stream(output_slot& slot, const char* path, replaced_file& file,
                             bool& borrowed) {
    const int fd = slot.fd;
    slot.fd = -1;
    borrowed = slot.via_console;
    if (borrowed) {
        ::close(fd);
        return stdout;
    }
    if (way_to_replace(path, fd) == replace_way::whole) {
        if (fd >= 0) {
            ::close(fd);
        }
        return open_replacement(file, path);
    }
    if (fd < 0) {
        return std::fopen(path, "w");
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        static_cast<void>(::ftruncate(fd, 0));
    }
    return stream_on(fd);
}

std::FILE* open_picture_stream(output_slot& slot, const char* path, replaced_file& file) {
    bool borrowed = false;
    std::FILE* stream = open_trace_stream(slot, path, file, borrowed);
    if (!borrowed) {
        return stream;
    }
    std::fflush(stdout);
    return stream_on(::fcntl(fileno(stdout), F_DUPFD_CLOEXEC, 0));
}
