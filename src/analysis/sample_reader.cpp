/*
 * Reads 16-bit items from a file through a fixed block, within a byte limit. Opening only sets the
 * state; the block is filled by priming or by the first read that finds too little in it.
 */
#include "analysis/sample_reader.h"

#include <cstring>

namespace {

// Moves what is left to the front and reads more, up to the block or the byte limit.
void refill(sample_reader& reader) {
    if (reader.failed || reader.file == nullptr) {
        return;
    }
    const std::size_t kept = reader.len - reader.pos;
    // The kept bytes can overlap their new place, hence memmove.
    std::memmove(reader.block, reader.block + reader.pos, kept);
    reader.pos = 0;
    reader.len = kept;
    std::size_t room = sample_reader::BLOCK_BYTES - kept;
    if (reader.bytes_left < room) {
        room = static_cast<std::size_t>(reader.bytes_left);
    }
    if (room == 0) {
        return;
    }
    const std::size_t got = std::fread(reader.block + kept, 1, room, reader.file);
    reader.len += got;
    reader.bytes_left -= got;
    // A short read at the end of the file is no failure; only a stream error sets the lasting
    // flag.
    if (got < room && std::ferror(reader.file)) {
        reader.failed = true;
    }
}

} // namespace

void open_sample_reader(sample_reader& reader, std::FILE* file, std::uint64_t byte_limit) {
    reader.file = file;
    reader.bytes_left = byte_limit;
    reader.pos = 0;
    reader.len = 0;
    reader.failed = false;
}

read_status prime_sample_reader(sample_reader& reader) {
    if (reader.len == reader.pos) {
        refill(reader);
    }
    return reader.failed ? read_status::error : read_status::ok;
}

// All or nothing: on end, no item is written and the leftover bytes stay unread. 2 * count must
// fit in BLOCK_BYTES.
read_status read_items(sample_reader& reader, std::int16_t* items, std::size_t count) {
    const std::size_t wanted = 2 * count;
    if (reader.len - reader.pos < wanted) {
        refill(reader);
        if (reader.failed) {
            return read_status::error;
        }
        if (reader.len - reader.pos < wanted) {
            return read_status::end;
        }
    }
    const unsigned char* bytes = reader.block + reader.pos;
    for (std::size_t i = 0; i < count; ++i) {
        // Low byte first on any host: 0x34, 0x12 gives 0x1234.
        items[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
    reader.pos += wanted;
    return read_status::ok;
}
