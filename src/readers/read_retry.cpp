#include "readers/read_retry.h"

#include <cerrno>

namespace lorvenk::readers {

namespace {

thread_local interruption_check current{nullptr, nullptr};
thread_local bool told_to_stop = false;

} // namespace

interruption_check set_interruption_check(interruption_check check) {
    const interruption_check replaced = current;
    current = check;
    told_to_stop = false;
    return replaced;
}

bool retry_interrupted_read() {
    if (!told_to_stop && current.keep_reading != nullptr) {
        told_to_stop = !current.keep_reading(current.context);
    }
    return !told_to_stop;
}

std::size_t read_stream(std::FILE* file, void* into, std::size_t len, bool& failed) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t got = 0;
    failed = false;
    while (!told_to_stop) {
        // Cleared so that an old EINTR is not taken for this read's error.
        errno = 0;
        got += std::fread(bytes + got, 1, len - got, file);
        if (got == len || !std::ferror(file)) {
            return got;
        }
        // fread hands out what it read before the interruption; the stream goes on from there.
        if (errno != EINTR || !retry_interrupted_read()) {
            break;
        }
        // The error flag would otherwise stay set and make a later good but short read look
        // failed.
        std::clearerr(file);
    }
    failed = true;
    return got;
}

} // namespace lorvenk::readers
