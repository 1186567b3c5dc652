#pragma once

#include <cstdint>

namespace lorvenk::analysis {

// Samples in one 20 ms frame at `fs` Hz, rounded to the nearest sample.
inline std::uint16_t frame_length_at(float fs) {
    return static_cast<std::uint16_t>(static_cast<double>(fs) / 50 + 0.5);
}

} // namespace lorvenk::analysis
