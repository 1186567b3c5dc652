#pragma once

#include <cstdint>
#include <cstdio>

namespace lorvenk::run {

// Room for the longest counter text: " Frame:" and ten digits and "\r".
constexpr int FRAME_COUNTER_CAPACITY = 24;

// Writes " Frame:%6ld\r" for `frame` (not negative) into `out`, without a terminating
// zero, and returns its length.
int format_frame_counter(char* out, std::int32_t frame);

// Writes the counter of `frame` to `out`.
void write_frame_counter(std::FILE* out, std::int32_t frame);

} // namespace lorvenk::run
