#include "analysis/hamming_window.h"

#include <cmath>

#include "analysis/two_pi.h"

namespace lorvenk::analysis {

void make_hamming_window(float* window, std::uint16_t len) {
    // Dividing by len - 1 lands the last coefficient on a full turn, matching the first.
    const float step = static_cast<float>(static_cast<double>(TWO_PI_F) / (len - 1));
    const double a0 = 0.54f;
    const double a1 = 0.46f;
    for (int n = 0; n < len; ++n) {
        const float cs =
            static_cast<float>(std::cos(static_cast<double>(n) * static_cast<double>(step)));
        window[n] = static_cast<float>(a0 - a1 * static_cast<double>(cs));
    }
}

} // namespace lorvenk::analysis
