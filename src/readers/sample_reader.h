#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace lorvenk::readers {

// Reads 16-bit little-endian items from a stream in large blocks. A request is met whole
// or not at all: a trailing partial item or partial request counts as the end.
struct sample_reader {
    static constexpr std::size_t BLOCK_BYTES = 1 << 16;
    std::FILE* file;
    std::uint64_t payload_left; // bytes that read_items may still hand out (a limit, not a count)
    std::size_t pos;
    std::size_t len;
    bool failed;
    int error; // errno of the read that failed: EISDIR for a folder, say
    unsigned char block[BLOCK_BYTES];
};

enum class read_status { ok, end, error };

constexpr std::uint64_t UNLIMITED_BYTES = ~std::uint64_t{0};

void open_sample_reader(sample_reader& reader, std::FILE* file,
                        std::uint64_t payload_limit = UNLIMITED_BYTES);

// Reads the first bytes, so that an unreadable stream shows before any frame is read.
read_status prime_sample_reader(sample_reader& reader);

read_status read_items(sample_reader& reader, std::int16_t* items, std::size_t count);

// Reads up to `groups` whole groups of `group` items (frames of a signal, say) into `items`:
// what the block still holds, then straight from the stream, without a copy through the
// block. Returns the whole groups read; `status` is ok when all of them arrived, else end or
// error. A short read leaves the reader at its end: the part of a group it took is dropped,
// or, where `partial` is given, left in `items` after the whole groups, its whole items
// counted in *partial (0 unless the status is end).
std::size_t read_item_groups(sample_reader& reader, std::int16_t* items, std::size_t group,
                             std::size_t groups, read_status& status,
                             std::size_t* partial = nullptr);

} // namespace lorvenk::readers
