#include "analysis/real_fft_pair.h"

#include "analysis/pair_lanes.h"
#include "analysis/real_fft_pair_avx2.h"
#include "analysis/twiddle_table.h"

namespace {

void pair_passes_portable(float* xy, int n, int m, int first_pass) {
    const twiddle_table& table = twiddles();
    int quarter = 1 << (first_pass - 1);
    int half = 2 * quarter;
    for (int pass = first_pass; pass < m; ++pass) {
        const int span = 2 * half;
        const double* cc = table.cos_pair + 2 * quarter;
        const double* ss = table.sin_pair + 2 * quarter;
        for (int i = 0; i < n; i += span) {
            pair_block_head(xy, i, quarter, half);
            for (int j = 1; j < quarter; ++j) {
                pair_butterfly(xy, i + j, i - j + half, i + j + half, i - j + span, cc + 2 * j,
                               ss + 2 * j);
            }
        }
        quarter = half;
        half = span;
    }
}

} // namespace

int bit_reversed(int t, int m) {
    int r = 0;
    for (int bit = 0; bit < m; ++bit) {
        r = (r << 1) | ((t >> bit) & 1);
    }
    return r;
}

void real_fft_pair_passes(float* xy, int n, int m, int first_pass, simd_path path) {
    if (path == simd_path::avx2 && simd_path_available(simd_path::avx2)) {
        pair_passes_avx2(xy, n, m, first_pass);
    } else {
        pair_passes_portable(xy, n, m, first_pass);
    }
}

void real_fft_pair(float* xy, std::int16_t n, std::int16_t m, simd_path path) {
    int j = 0;  // the bit-reversal permutation, as bit_reverse_permute walks it
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) {
            for (int lane = 0; lane < 2; ++lane) {
                const float v = xy[2 * i + lane];
                xy[2 * i + lane] = xy[2 * j + lane];
                xy[2 * j + lane] = v;
            }
        }
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
    for (int i = 0; i < 2 * n; i += 4) {
        for (int lane = 0; lane < 2; ++lane) {
            const float a = xy[i + lane];
            const float b = xy[i + 2 + lane];
            xy[i + lane] = a + b;
            xy[i + 2 + lane] = a - b;
        }
    }
    if (m >= 2) {
        real_fft_pair_passes(xy, n, m, 1, path);
    }
}
