#include "analysis/real_fft.h"

#include <cmath>

#include "analysis/analysis_params.h"
#include "analysis/fft_stages.h"
#include "analysis/two_pi.h"

namespace {

// Twiddles of every pass up to MAX_FFT_LEN points. A pass of quarter q keeps its
// twiddles j = 1 .. q-1 at index q + j. The angle restarts at e in every block and e
// depends on the span alone, so one table serves every length and every call.
struct twiddle_table {
    float cos_of[MAX_FFT_LEN / 2];
    float sin_of[MAX_FFT_LEN / 2];
};

twiddle_table build_twiddles() {
    twiddle_table table{};
    for (int quarter = 1; quarter < MAX_FFT_LEN / 2; quarter *= 2) {
        const int span = 4 * quarter;
        const float e = static_cast<float>(static_cast<double>(TWO_PI_F) / span);
        float a = e;
        for (int j = 1; j < quarter; ++j) {
            table.cos_of[quarter + j] = static_cast<float>(std::cos(static_cast<double>(a)));
            table.sin_of[quarter + j] = static_cast<float>(std::sin(static_cast<double>(a)));
            a = a + e;
        }
    }
    return table;
}

const twiddle_table TWIDDLES = build_twiddles();

} // namespace

void real_fft(float* x, std::int16_t n, std::int16_t m) {
    bit_reverse_permute(x, n);
    length_two_butterflies(x, n);
    if (m < 2) {
        return;
    }
    int quarter = 1;
    int half = 2;
    for (int pass = 1; pass < m; ++pass) {
        const int span = 2 * half;
        const float* cos_of = TWIDDLES.cos_of + quarter;
        const float* sin_of = TWIDDLES.sin_of + quarter;
        for (int i = 0; i < n; i += span) {
            block_head(x, i, quarter, half);
            for (int j = 1; j < quarter; ++j) {
                rotate_butterfly(x, i + j, i - j + half, i + j + half, i - j + span, cos_of[j],
                                 sin_of[j]);
            }
        }
        quarter = half;
        half = span;
    }
}
