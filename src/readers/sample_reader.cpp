#include "readers/sample_reader.h"

#include <cstring>

namespace {

// Moves what is left to the front and reads more, up to the end of the block.
void refill(sample_reader& reader) {
    if (reader.failed || reader.file == nullptr) {
        return;
    }
    const std::size_t kept = reader.len - reader.pos;
    std::memmove(reader.block, reader.block + reader.pos, kept);
    reader.pos = 0;
    reader.len = kept;
    const std::size_t room = sample_reader::BLOCK_BYTES - kept;
    const std::size_t got = std::fread(reader.block + kept, 1, room, reader.file);
    reader.len += got;
    if (got < room && std::ferror(reader.file)) {
        reader.failed = true;
    }
}

} // namespace

void open_sample_reader(sample_reader& reader, std::FILE* file, std::uint64_t payload_limit) {
    reader.file = file;
    reader.payload_left = payload_limit;
    reader.pos = 0;
    reader.len = 0;
    reader.failed = false;
    reader.replay = nullptr;
    reader.replay_left = 0;
}

read_status prime_sample_reader(sample_reader& reader) {
    if (reader.len == reader.pos) {
        refill(reader);
    }
    return reader.failed ? read_status::error : read_status::ok;
}

namespace {

read_status read_stream_items(sample_reader& reader, std::int16_t* items, std::size_t count) {
    const std::size_t wanted = 2 * count;
    if (wanted > reader.payload_left) {
        return read_status::end;
    }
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
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    std::memcpy(items, bytes, wanted);
#else
    for (std::size_t i = 0; i < count; ++i) {
        items[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
#endif
    reader.pos += wanted;
    reader.payload_left -= wanted;
    return read_status::ok;
}

} // namespace

read_status read_items(sample_reader& reader, std::int16_t* items, std::size_t count) {
    if (reader.replay_left == 0) {
        return read_stream_items(reader, items, count);
    }
    const std::size_t from_replay = count < reader.replay_left ? count : reader.replay_left;
    std::memcpy(items, reader.replay, from_replay * sizeof(std::int16_t));
    reader.replay += from_replay;
    reader.replay_left -= from_replay;
    if (from_replay == count) {
        return read_status::ok;
    }
    return read_stream_items(reader, items + from_replay, count - from_replay);
}

read_status read_available(sample_reader& reader, std::int16_t* items, std::size_t count,
                           std::size_t& got) {
    // Large requests while they are met, then single items up to the end: a request that
    // the stream cannot meet whole hands out nothing.
    constexpr std::size_t CHUNK = 4096;
    got = 0;
    while (got < count) {
        const std::size_t want = count - got < CHUNK ? count - got : CHUNK;
        const read_status status = read_items(reader, items + got, want);
        if (status == read_status::error) {
            return status;
        }
        if (status == read_status::ok) {
            got += want;
            continue;
        }
        for (; got < count; ++got) {
            const read_status one = read_items(reader, items + got, 1);
            if (one != read_status::ok) {
                return one;
            }
        }
    }
    return read_status::ok;
}

void replay_items(sample_reader& reader, const std::int16_t* items, std::size_t count) {
    reader.replay = items;
    reader.replay_left = count;
}

read_status skip_items(sample_reader& reader, std::uint64_t count) {
    std::int16_t scratch[4096];
    while (count > 0) {
        const std::size_t want = count < 4096 ? static_cast<std::size_t>(count) : 4096;
        std::size_t got = 0;
        const read_status status = read_available(reader, scratch, want, got);
        if (status != read_status::ok) {
            return status;
        }
        count -= want;
    }
    return read_status::ok;
}
