#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "across_runs/baseline_check.h"

namespace lorvenk::across_runs {

// The records of one side by their key (key_bytes), held as a hash of each key beside the
// record's place: the keys themselves are made again only to tell apart records whose hashes
// agree.
struct key_index {
    const std::vector<recorded_run>* runs;
    const pairing_key* key;
    std::vector<std::uint32_t> slots;  // a record's place + 1; 0: a free slot
    std::vector<std::uint64_t> hashes; // the hash of the key in each slot
    std::string scratch;               // a key made again, kept for its storage
};

constexpr std::size_t NOT_INDEXED = static_cast<std::size_t>(-1);

// Indexes the records in their order. Where a key is held twice, it stops at the first record
// that holds a key an earlier one holds and returns both places (`first` the earlier);
// true where every key is held once.
bool index_keys(key_index& index, const std::vector<recorded_run>& runs, const pairing_key& key,
                std::size_t& first, std::size_t& second);

// The place of the record whose key is `bytes`, or NOT_INDEXED.
std::size_t find_key(key_index& index, const std::string& bytes);

} // namespace lorvenk::across_runs
