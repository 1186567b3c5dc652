#include "app/frame_output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::FILE* stream_on(owned_fd fd) {
    if (fd.get() < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd.get(), "w");
    if (stream != nullptr) {
        fd.release();  // the stream closes it now
    }
    return stream;
}

} // namespace

std::FILE* open_trace_stream(output_slot& slot, const char* path, replaced_file& file,
                             bool& borrowed) {
    owned_fd fd = std::move(slot.fd);
    borrowed = slot.via_console;
    if (borrowed) {
        return stdout;
    }
    if (way_to_replace(path, fd.get()) == replace_way::whole) {
        fd.reset();
        return open_replacement(file, path);
    }
    if (fd.get() < 0) {
        return std::fopen(path, "w");
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode)) {
        static_cast<void>(::ftruncate(fd.get(), 0));
    }
    return stream_on(std::move(fd));
}

std::FILE* open_picture_stream(output_slot& slot, const char* path, replaced_file& file) {
    bool borrowed = false;
    std::FILE* stream = open_trace_stream(slot, path, file, borrowed);
    if (!borrowed) {
        return stream;
    }
    std::fflush(stdout);
    return stream_on(owned_fd(::fcntl(fileno(stdout), F_DUPFD_CLOEXEC, 0)));
}
