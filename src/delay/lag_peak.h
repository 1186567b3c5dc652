#pragma once

#include <cstddef>
#include <cstdint>

namespace lorvenk::delay {

// The highest correlation peak over a range of lags, and the highest other peak outside a
// guard around it. `corr` holds a circular correlation of `size` points: lag l sits at
// index l mod size. Heights are magnitudes, so a processing that inverts the signal still
// shows its delay.
struct lag_peak {
    std::int32_t lag;
    float height;
    float runner_up; // 0 when no other peak lies outside the guard
};

// Lags `lowest` to `highest` (|lag| < size); false when no lag has a finite non-zero height.
bool find_lag_peak(const float* corr, std::size_t size, std::int32_t lowest, std::int32_t highest,
                   std::int32_t guard, lag_peak& peak);

} // namespace lorvenk::delay
