#pragma once

namespace lorvenk::analysis {

// 2 pi at its single-precision value, as the window and the transform use it.
constexpr float TWO_PI_F = static_cast<float>(6.283185307179586476925286766559);

} // namespace lorvenk::analysis
