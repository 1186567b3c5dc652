#pragma once

#include <cstdint>

namespace lorvenk::analysis {

// Symmetric Hamming window of `len` coefficients (len >= 2).
void make_hamming_window(float* window, std::uint16_t len);

} // namespace lorvenk::analysis
