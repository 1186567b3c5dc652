#include "app/frame_output_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

namespace {

std::FILE* stream_on(owned_fd fd) {
    if (fd.get() < 0) {
        return nullptr;
    }
    std::FILE* stream = ::fdopen(fd.get(), "w");
    if (stream != nullptr) {
        fd.release(); // the stream closes it now
    }
    return stream;
}

} // namespace

std::FILE* open_trace_stream(output_slot& slot, const char* path, replaced_file& file,
                             std::FILE* console, bool& borrowed) {
    owned_fd fd = std::move(slot.fd);
    borrowed = slot.via_console;
    if (borrowed) {
        return console;
    }
    if (slot.standard_output) { // a stream, whatever it is connected to: never emptied
        return stream_on(std::move(fd));
    }
    switch (way_to_replace(path, fd.get())) {
    case replace_way::whole:
        fd.reset();
        return open_replacement(file, path);
    case replace_way::unknown:
        return nullptr;
    case replace_way::in_place:
        break;
    }
    if (fd.get() < 0) {
        return std::fopen(path, "w");
    }
    // Emptied only once its stream exists, so that a file which cannot be written stays whole.
    std::FILE* stream = stream_on(std::move(fd));
    struct stat st {};
    if (stream != nullptr && ::fstat(fileno(stream), &st) == 0 && S_ISREG(st.st_mode)) {
        static_cast<void>(::ftruncate(fileno(stream), 0));
    }
    return stream;
}

std::FILE* open_picture_stream(output_slot& slot, const char* path, replaced_file& file,
                               std::FILE* console) {
    bool borrowed = false;
    std::FILE* stream = open_trace_stream(slot, path, file, console, borrowed);
    if (!borrowed) {
        return stream;
    }
    // Buffered text must go out before the duplicate writes at the shared offset, or it would land
    // after the picture.
    std::fflush(console);
    return stream_on(owned_fd(::fcntl(fileno(console), F_DUPFD_CLOEXEC, 0)));
}

} // namespace lorvenk::app
