#include "analysis/blackman_harris_window.h"

#include <cmath>
#include <numbers>

namespace lorvenk::analysis {

namespace {

constexpr double TERMS[WIDE_WINDOW_TERMS] = {0.27105140069342, 0.43329793923448, 0.21812299954311,
                                             0.06592544638803, 0.01081174209837, 0.00077658482522,
                                             0.00001388721735};

} // namespace

void wide_window_terms(double* terms) {
    for (int t = 0; t < WIDE_WINDOW_TERMS; ++t) {
        terms[t] = TERMS[t];
    }
}

void make_wide_window(float* window, int len) {
    const double step = 2.0 * std::numbers::pi / len;
    for (int n = 0; n < len; ++n) {
        const double angle = static_cast<double>(n) * step;
        // Each cosine is rounded to a float, then the sum is formed in double and rounded once.
        double sum = TERMS[0];
        for (int t = 1; t < WIDE_WINDOW_TERMS; ++t) {
            const auto c = static_cast<float>(std::cos(static_cast<double>(t) * angle));
            const double sign = t % 2 == 1 ? -1.0 : 1.0;
            sum = sum + sign * TERMS[t] * static_cast<double>(c);
        }
        window[n] = static_cast<float>(sum);
    }
}

} // namespace lorvenk::analysis
