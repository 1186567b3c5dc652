#include "delay/lag_peak.h"

#include <cmath>

namespace lorvenk::delay {

namespace {

float height_at(const float* corr, std::size_t size, std::int32_t lag) {
    // With size 4096, lag -3 reads index 4093 and lag 3 reads index 3.
    const std::int64_t index = lag < 0 ? static_cast<std::int64_t>(size) + lag : lag;
    return std::fabs(corr[index]);
}

} // namespace

bool find_lag_peak(const float* corr, std::size_t size, std::int32_t lowest, std::int32_t highest,
                   std::int32_t guard, lag_peak& peak) {
    peak.lag = 0;
    peak.height = 0.0f;
    peak.runner_up = 0.0f;
    bool any = false;
    for (std::int32_t l = lowest; l <= highest; ++l) {
        const float h = height_at(corr, size, l);
        // A NaN loses every comparison, so without this test it would be passed over unnoticed.
        if (!std::isfinite(h)) {
            return false;
        }
        // Being strict, this keeps the lowest of equally high lags and leaves `any` false when the
        // range is all zero.
        if (h > peak.height) {
            peak.height = h;
            peak.lag = l;
            any = true;
        }
    }
    if (!any) {
        return false;
    }
    // A runner-up is a local maximum: the flanks of the chosen peak are no rival.
    for (std::int32_t l = lowest; l <= highest; ++l) {
        const std::int32_t distance = l > peak.lag ? l - peak.lag : peak.lag - l;
        if (distance <= guard) {
            continue;
        }
        const float h = height_at(corr, size, l);
        // A neighbour inside the guard still counts, so a flank that is still falling just beyond
        // the guard is not taken.
        const bool above_left = l == lowest || h >= height_at(corr, size, l - 1);
        const bool above_right = l == highest || h >= height_at(corr, size, l + 1);
        if (above_left && above_right && h > peak.runner_up) {
            peak.runner_up = h;
        }
    }
    return true;
}

} // namespace lorvenk::delay
