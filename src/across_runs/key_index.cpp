#include "across_runs/key_index.h"

#include <functional>
#include <string_view>

#include "across_runs/pairing_key.h"

namespace lorvenk::across_runs {

namespace {

std::uint64_t hash_of(const std::string& bytes) {
    return std::hash<std::string_view>{}(std::string_view(bytes));
}

// The slot holding `bytes`, or the free slot where it would go.
std::size_t slot_of(key_index& index, const std::string& bytes, std::uint64_t hash) {
    const std::size_t mask = index.slots.size() - 1;
    for (std::size_t s = static_cast<std::size_t>(hash) & mask;; s = (s + 1) & mask) {
        const std::uint32_t held = index.slots[s];
        if (held == 0) {
            return s;
        }
        if (index.hashes[s] == hash) {
            index.scratch.clear();
            append_key_bytes(index.scratch, (*index.runs)[held - 1], *index.key);
            if (index.scratch == bytes) {
                return s;
            }
        }
    }
}

} // namespace

bool index_keys(key_index& index, const std::vector<recorded_run>& runs, const pairing_key& key,
                std::size_t& first, std::size_t& second) {
    index.runs = &runs;
    index.key = &key;
    std::size_t size = 16;
    while (size < runs.size() * 2) {
        size *= 2;
    }
    index.slots.assign(size, 0);
    index.hashes.assign(size, 0);
    std::string bytes;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        bytes.clear();
        append_key_bytes(bytes, runs[i], key);
        const std::uint64_t hash = hash_of(bytes);
        const std::size_t s = slot_of(index, bytes, hash);
        if (index.slots[s] != 0) {
            first = index.slots[s] - 1;
            second = i;
            return false;
        }
        index.slots[s] = static_cast<std::uint32_t>(i + 1);
        index.hashes[s] = hash;
    }
    return true;
}

std::size_t find_key(key_index& index, const std::string& bytes) {
    if (index.slots.empty()) {
        return NOT_INDEXED;
    }
    const std::size_t s = slot_of(index, bytes, hash_of(bytes));
    return index.slots[s] == 0 ? NOT_INDEXED : index.slots[s] - 1;
}

} // namespace lorvenk::across_runs
