#include "readers/sample_reader.h"

#include <cerrno>
#include <cstring>

#include "readers/read_retry.h"

namespace lorvenk::readers {

namespace {

// The first read of a stream: enough to show that it can be read. A file read by place
// never needs more of the block, and a short run reads no more than it holds.
constexpr std::size_t PRIME_BYTES = 4096;

// Moves what is left to the front and reads more, up to `limit` bytes in the block.
void refill(sample_reader& reader, std::size_t limit = sample_reader::BLOCK_BYTES) {
    if (reader.failed || reader.file == nullptr) {
        return;
    }
    const std::size_t kept = reader.len - reader.pos;
    std::memmove(reader.block, reader.block + reader.pos, kept);
    reader.pos = 0;
    reader.len = kept;
    const std::size_t room = kept < limit ? limit - kept : 0;
    bool failed = false;
    reader.len += read_stream(reader.file, reader.block + kept, room, failed);
    reader.failed = failed;
    reader.error = failed ? errno : 0;
}

} // namespace

void open_sample_reader(sample_reader& reader, std::FILE* file, std::uint64_t payload_limit) {
    reader.file = file;
    reader.payload_left = payload_limit;
    reader.pos = 0;
    reader.len = 0;
    reader.failed = false;
    reader.error = 0;
}

read_status prime_sample_reader(sample_reader& reader) {
    if (reader.len == reader.pos) {
        refill(reader, PRIME_BYTES);
    }
    return reader.failed ? read_status::error : read_status::ok;
}

std::size_t read_item_groups(sample_reader& reader, std::int16_t* items, std::size_t group,
                             std::size_t groups, read_status& status, std::size_t* partial) {
    const std::size_t group_bytes = 2 * group;
    if (group_bytes == 0) {
        status = read_status::ok;
        return groups;
    }
    std::size_t asked = groups;
    if (reader.payload_left / group_bytes < asked) {
        asked = static_cast<std::size_t>(reader.payload_left / group_bytes);
    }
    const std::size_t wanted = asked * group_bytes;
    auto* bytes = reinterpret_cast<unsigned char*>(items);
    std::size_t got = reader.len - reader.pos < wanted ? reader.len - reader.pos : wanted;
    std::memcpy(bytes, reader.block + reader.pos, got);
    reader.pos += got;
    if (got < wanted && !reader.failed && reader.file != nullptr) {
        got += read_stream(reader.file, bytes + got, wanted - got, reader.failed);
        reader.error = reader.failed ? errno : 0;
    }
    const std::size_t whole = got / group_bytes;
    reader.payload_left -= got;
    if (whole < groups) {
        reader.payload_left = 0; // at its end: nothing more is handed out
    }
    const std::size_t left_over = partial != nullptr && whole < groups && !reader.failed
                                      ? (got - whole * group_bytes) / 2
                                      : 0;
    if (partial != nullptr) {
        *partial = left_over;
    }
#if !(defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
    for (std::size_t i = 0; i < whole * group + left_over; ++i) {
        items[i] = static_cast<std::int16_t>(
            static_cast<std::uint16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8)));
    }
#endif
    status =
        whole == groups ? read_status::ok : (reader.failed ? read_status::error : read_status::end);
    return whole;
}

read_status read_items(sample_reader& reader, std::int16_t* items, std::size_t count) {
    const std::size_t wanted = 2 * count;
    if (wanted > reader.payload_left) {
        return read_status::end;
    }
    // A request that ends here takes nothing: pos moves only on success, so a smaller one may
    // still be met. More than 32768 items exceed the block and give end.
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

} // namespace lorvenk::readers
