#include "analysis/blackman_harris_window.h"

#include <cmath>
#include <numbers>

namespace lorvenk::analysis {

void make_blackman_harris_window(float* window, int len) {
    const double step = 2.0 * std::numbers::pi / len;
    for (int n = 0; n < len; ++n) {
        const double angle = static_cast<double>(n) * step;
        const auto c1 = static_cast<float>(std::cos(angle));
        const auto c2 = static_cast<float>(std::cos(2.0 * angle));
        const auto c3 = static_cast<float>(std::cos(3.0 * angle));
        window[n] = static_cast<float>(0.35875 - 0.48829 * static_cast<double>(c1) +
                                       0.14128 * static_cast<double>(c2) -
                                       0.01168 * static_cast<double>(c3));
    }
}

} // namespace lorvenk::analysis
