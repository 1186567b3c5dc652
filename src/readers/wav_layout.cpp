#include "readers/wav_layout.h"

#include <cstring>
#include <sys/stat.h>

#include "readers/read_at.h"

namespace lorvenk::readers {

namespace {

std::uint32_t le32(const unsigned char* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

int le16(const unsigned char* b) {
    return b[0] | b[1] << 8;
}

// Chunks looked at before the data chunk: enough for any writer's header.
constexpr int MAX_CHUNKS = 64;

} // namespace

bool read_wav_layout(int fd, std::int64_t start, wav_layout& layout) {
    unsigned char head[12];
    if (read_at(fd, head, sizeof head, static_cast<off_t>(start)) != sizeof head ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) {
        return false;
    }
    bool have_format = false;
    std::int64_t at = start + 12;
    for (int c = 0; c < MAX_CHUNKS; ++c) {
        unsigned char chunk[8];
        if (read_at(fd, chunk, sizeof chunk, static_cast<off_t>(at)) != sizeof chunk) {
            return false;
        }
        // Held in 64 bits, so adding sizes near 4 GiB to the offset does not overflow.
        const std::int64_t size = le32(chunk + 4);
        at += 8;
        if (std::memcmp(chunk, "data", 4) == 0) {
            // Relative to the WAV's own start: with `start` 100 and a 44-byte header, `at` is 144
            // and data_at is 44.
            layout.data_at = at - start;
            layout.data_size = size;
            return have_format;
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char format[40];
            // Longer format chunks are cut to the 40 bytes used here; shorter than 16, the basic
            // fields would be missing.
            const std::size_t want = size < 40 ? static_cast<std::size_t>(size) : 40;
            if (want < 16 || read_at(fd, format, want, static_cast<off_t>(at)) != want) {
                return false;
            }
            layout.format = le16(format);
            layout.channels = le16(format + 2);
            layout.block_align = le16(format + 12);
            layout.bits = le16(format + 14);
            if (layout.format == 0xFFFE) {
                if (want < 40) {
                    return false;
                }
                layout.format = le16(format + 24); // the subformat's first two bytes
            }
            have_format = true;
        }
        at += size + (size & 1);
    }
    return false;
}

bool wav_has_several_data_chunks(int fd, std::int64_t start) {
    unsigned char head[12];
    struct stat st {};
    if (read_at(fd, head, sizeof head, static_cast<off_t>(start)) != sizeof head ||
        std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0 ||
        ::fstat(fd, &st) != 0) {
        return false;
    }
    const std::int64_t end = static_cast<std::int64_t>(st.st_size);
    int data_chunks = 0;
    // Every chunk moves on by at least its 8 bytes of id and size, so the walk ends.
    for (std::int64_t at = start + 12; at + 8 <= end;) {
        unsigned char chunk[8];
        if (read_at(fd, chunk, sizeof chunk, static_cast<off_t>(at)) != sizeof chunk) {
            return false;
        }
        if (std::memcmp(chunk, "data", 4) == 0 && ++data_chunks > 1) {
            return true;
        }
        const std::int64_t size = le32(chunk + 4);
        at += 8 + size + (size & 1);
    }
    return false;
}

} // namespace lorvenk::readers
