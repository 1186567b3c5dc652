#include "analysis/twiddle_table.h"

#include <cmath>

#include "analysis/two_pi.h"

namespace lorvenk::analysis {

namespace {

twiddle_table build_twiddles() {
    twiddle_table table{};
    for (int quarter = 1; quarter < MAX_FFT_LEN / 2; quarter *= 2) {
        const int span = 4 * quarter;
        const float e = static_cast<float>(static_cast<double>(TWO_PI_F) / span);
        float a = e;
        for (int j = 1; j < quarter; ++j) {
            const float cc = static_cast<float>(std::cos(static_cast<double>(a)));
            const float ss = static_cast<float>(std::sin(static_cast<double>(a)));
            // Quarter 4 fills slots 5 to 7 and quarter 8 slots 9 to 15, so passes never collide;
            // slot q itself stays zero.
            table.cos_of[quarter + j] = cc;
            table.sin_of[quarter + j] = ss;
            table.cos_pair[2 * (quarter + j)] = cc;
            table.cos_pair[2 * (quarter + j) + 1] = cc;
            table.sin_pair[2 * (quarter + j)] = ss;
            table.sin_pair[2 * (quarter + j) + 1] = ss;
            // The angle is a running float sum, so its rounding accumulates; computing j * e
            // instead would change the bits.
            a = a + e;
        }
    }
    return table;
}

} // namespace

const twiddle_table& twiddles() {
    static const twiddle_table table = build_twiddles();
    return table;
}

} // namespace lorvenk::analysis
