#pragma once

#include <cstddef>
#include <cstdint>

namespace lorvenk::analysis {

// Frame pairs are counted in 32 bits: no measurement has a use for more flags than that.
constexpr std::size_t MAX_QUEUED_FLAGS = 0x7fffffff;

// The flags fed ahead of their frame pairs, oldest first. A caller may feed all flags of a
// long signal before its samples, so the queue grows; it grows only when flags are fed,
// never while frames are analysed.
struct flag_queue {
    std::uint8_t* active; // 1: analyse the pair
    std::size_t head;
    std::size_t count;
    std::size_t capacity;
};

// False, with the queue unchanged, when there is no memory for `count` more flags or they
// would hold more than MAX_QUEUED_FLAGS.
bool push_flags(flag_queue& queue, const std::int16_t* flags, std::size_t count);

// False when the queue is empty.
bool pop_flag(flag_queue& queue, bool& active);

void release_flag_queue(flag_queue& queue);

} // namespace lorvenk::analysis
