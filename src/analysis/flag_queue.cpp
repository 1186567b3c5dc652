#include "analysis/flag_queue.h"

#include <cstdlib>
#include <cstring>

namespace lorvenk::analysis {

namespace {

constexpr std::size_t FIRST_CAPACITY = 64;

bool make_room(flag_queue& queue, std::size_t more) {
    // Subtracting from the limit cannot wrap, while count + more could for a huge `more`.
    if (more > MAX_QUEUED_FLAGS - queue.count) {
        return false;
    }
    const std::size_t needed = queue.count + more;
    if (queue.head + needed <= queue.capacity) {
        return true;
    }
    if (needed <= queue.capacity) {
        // With capacity 64, head 40 and count 20, 10 more flags overrun the end but fit after
        // sliding; the ranges may overlap, hence memmove.
        std::memmove(queue.active, queue.active + queue.head, queue.count);
        queue.head = 0;
        return true;
    }
    std::size_t capacity = queue.capacity < FIRST_CAPACITY ? FIRST_CAPACITY : queue.capacity;
    while (capacity < needed) {
        // Needing 200 flags takes 64 to 128 to 256.
        capacity = capacity > MAX_QUEUED_FLAGS / 2 ? needed : 2 * capacity;
    }
    auto* grown = static_cast<std::uint8_t*>(std::malloc(capacity));
    if (grown == nullptr) {
        return false;
    }
    if (queue.count > 0) {
        std::memcpy(grown, queue.active + queue.head, queue.count);
    }
    std::free(queue.active);
    queue.active = grown;
    queue.head = 0;
    queue.capacity = capacity;
    return true;
}

} // namespace

bool push_flags(flag_queue& queue, const std::int16_t* flags, std::size_t count) {
    if (count == 0) {
        return true;
    }
    if (!make_room(queue, count)) {
        return false;
    }
    std::uint8_t* tail = queue.active + queue.head + queue.count;
    for (std::size_t i = 0; i < count; ++i) {
        tail[i] = flags[i] != 0 ? 1 : 0;
    }
    queue.count += count;
    return true;
}

bool pop_flag(flag_queue& queue, bool& active) {
    if (queue.count == 0) {
        return false;
    }
    active = queue.active[queue.head] != 0;
    ++queue.head;
    --queue.count;
    if (queue.count == 0) {
        queue.head = 0;
    }
    return true;
}

void release_flag_queue(flag_queue& queue) {
    std::free(queue.active);
    queue = flag_queue{};
}

} // namespace lorvenk::analysis
