#include "readers/header_rate.h"

#include <cstdio>
#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "readers/audio_signature.h"

namespace lorvenk::readers {

int header_rate_of(const char* path) {
    // Looked at before it is opened: opening a named pipe would let its writer go on, and
    // then see its reader gone.
    struct stat st {};
    if (::stat(path, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return 0;
    }
    unsigned char head[AUDIO_SIGNATURE_BYTES];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        got = ::pread(fd, head, sizeof head, 0);
    }
    if (got <= 0 ||
        audio_container_of(head, static_cast<std::size_t>(got)) == audio_container::none) {
        ::close(fd);
        return 0;
    }
    SF_INFO info{};
    SNDFILE* sound = sf_open_fd(fd, SFM_READ, &info, SF_TRUE); // closes `fd` in every case
    if (sound == nullptr) {
        return 0;
    }
    sf_close(sound);
    return info.samplerate;
}

} // namespace lorvenk::readers
