/*
 * Recognises a RIFF/WAVE header in bytes that a sample reader has already buffered and checks that
 * its format suits the run. It walks the chunks inside the block, remembers where the format chunk
 * lies, and judges it once the data chunk turns up. Only on success does it change the reader,
 * moving it to the first sample and setting its payload limit. Nothing is read from the stream
 * here, so the reader must be primed first, and pointers into the block stay valid throughout.
 */
#include "readers/wav_header.h"

#include <cstring>
#include <sys/stat.h>

namespace {

constexpr std::uint16_t FORMAT_PCM = 1;
constexpr std::uint16_t FORMAT_EXTENSIBLE = 0xFFFE;
constexpr std::size_t PCM_FMT_BYTES = 16;
constexpr std::size_t EXTENSIBLE_FMT_BYTES = 40;
constexpr std::size_t SUBFORMAT_OFFSET = 24;
constexpr std::uint32_t STREAMED_SIZE = 0xFFFFFFFF;

// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71, as stored in the file.
constexpr unsigned char PCM_SUBFORMAT[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                             0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71};

std::uint16_t u16_at(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t u32_at(const unsigned char* p) {
    // Widened before shifting, since a top byte of 0x80 or more shifted by 24 would overflow a
    // signed int.
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

bool is_id(const unsigned char* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

// The size of the stream when it is a regular file; 0 when that cannot be told.
std::uint64_t regular_file_size(std::FILE* file) {
    struct stat st {};
    const int fd = file == nullptr ? -1 : fileno(file);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        return 0;
    }
    return static_cast<std::uint64_t>(st.st_size);
}

wav_status check_format(const unsigned char* fmt, std::size_t size, float fs,
                        std::uint32_t& rate) {
    if (size < PCM_FMT_BYTES) {
        return wav_status::damaged;
    }
    const std::uint16_t format = u16_at(fmt);
    // Stored before the format is judged, so that the caller gets the rate even with an
    // unsupported or mismatched result.
    rate = u32_at(fmt + 4);
    if (format == FORMAT_EXTENSIBLE) {
        if (size < EXTENSIBLE_FMT_BYTES) {
            return wav_status::damaged;
        }
        // The extensible tag only says that the real format is in the subformat field, so that
        // field decides.
        if (std::memcmp(fmt + SUBFORMAT_OFFSET, PCM_SUBFORMAT, sizeof PCM_SUBFORMAT) != 0) {
            return wav_status::unsupported;
        }
    } else if (format != FORMAT_PCM) {
        return wav_status::unsupported;
    }
    const std::uint16_t channels = u16_at(fmt + 2);
    const std::uint16_t bits = u16_at(fmt + 14);
    if (channels != 1 || bits != 16) {
        return wav_status::unsupported;
    }
    // Double holds both values exactly. Compared as floats, a rate of 16777217 would round to
    // 16777216 and match it wrongly.
    if (static_cast<double>(rate) != static_cast<double>(fs)) {
        return wav_status::rate_mismatch;
    }
    return wav_status::wav;
}

} // namespace

wav_header read_wav_header(sample_reader& reader, float fs) {
    wav_header result{wav_status::raw, 0, false};
    const unsigned char* area = reader.block + reader.pos;
    const std::size_t area_len = reader.len - reader.pos;
    if (area_len < 12 || !is_id(area, "RIFF") || !is_id(area + 8, "WAVE")) {
        return result;
    }

    const unsigned char* fmt = nullptr;
    std::size_t fmt_size = 0;
    std::size_t at = 12;
    for (;;) {
        // `at` never passes area_len, so this unsigned subtraction cannot wrap; the size check and
        // the guard on the pad byte below keep it so.
        if (area_len - at < 8) {
            result.status = wav_status::damaged;
            return result;
        }
        const unsigned char* chunk = area + at;
        const std::uint32_t size = u32_at(chunk + 4);
        at += 8;
        if (is_id(chunk, "data")) {
            if (fmt == nullptr) {
                result.status = wav_status::damaged;
                return result;
            }
            result.status = check_format(fmt, fmt_size, fs, result.rate);
            if (result.status != wav_status::wav) {
                return result;
            }
            const std::uint64_t file_size = regular_file_size(reader.file);
            const std::uint64_t data_start = at;
            // With a 44-byte header, a data size of 1000 and a file of 544 bytes, 1044 > 544, so
            // the samples run to the end of the file. For a pipe the file size is 0 and the
            // header's size is taken as given. The sum is 64-bit and cannot wrap.
            result.to_end_of_file =
                size == STREAMED_SIZE || (file_size != 0 && data_start + size > file_size);
            reader.pos += at;
            // The limit counts bytes handed out, not bytes read, so data already in the block
            // falls under it as well.
            reader.payload_left = result.to_end_of_file ? UNLIMITED_BYTES : size;
            return result;
        }
        // Compared with what is left instead of adding to `at`, so a huge size cannot slip past by
        // overflow.
        if (size > area_len - at) {
            result.status = wav_status::damaged;
            return result;
        }
        // The first format chunk counts; later ones are skipped like other chunks.
        if (fmt == nullptr && is_id(chunk, "fmt ")) {
            fmt = chunk + 8;
            fmt_size = size;
        }
        at += size;
        // RIFF pads odd chunks to an even length: a size of 5 advances by 6.
        if (size % 2 != 0 && at < area_len) {
            ++at;
        }
    }
}
