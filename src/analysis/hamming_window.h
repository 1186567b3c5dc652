#pragma once

#include <cstdint>

namespace lorvenk::detail {

// Symmetric Hamming window of `len` coefficients (len >= 2).
void make_hamming_window(float* window, std::uint16_t len);

} // namespace lorvenk::detail
