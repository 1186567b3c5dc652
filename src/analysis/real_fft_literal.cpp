#include "analysis/real_fft_literal.h"

#include <cmath>

#include "analysis/fft_stages.h"
#include "analysis/two_pi.h"

namespace lorvenk::analysis {

void real_fft_literal(float* x, std::int16_t n, std::int16_t m) {
    transform_one_signal(x, n, m, [x](int i, int quarter, int half, int span) {
        const float e = static_cast<float>(static_cast<double>(TWO_PI_F) / span);
        block_head(x, i, quarter, half);
        float a = e;
        for (int j = 1; j < quarter; ++j) {
            const float cc = static_cast<float>(std::cos(static_cast<double>(a)));
            const float ss = static_cast<float>(std::sin(static_cast<double>(a)));
            // Each addition rounds in single precision; computing j * e instead could change last
            // bits and break the equality with the table.
            a = a + e;
            rotate_butterfly(x, i + j, i - j + half, i + j + half, i - j + span, cc, ss);
        }
    });
}

} // namespace lorvenk::analysis
