#include "analysis/real_fft_pair.h"

#include "analysis/fft_stages.h"
#include "analysis/pair_lanes.h"
#include "analysis/real_fft_pair_avx2.h"
#include "analysis/twiddle_table.h"

namespace lorvenk::analysis {

namespace {

void pair_passes_portable(float* xy, int n, int m, int first_pass) {
    const twiddle_table& table = twiddles();
    for_each_block(n, m, first_pass, [xy, &table](int i, int quarter, int half, int span) {
        // Each twiddle is stored twice, once per lane, so index quarter + j lies at 2 * (quarter +
        // j).
        const double* cc = table.cos_pair + 2 * quarter;
        const double* ss = table.sin_pair + 2 * quarter;
        pair_block_head(xy, i, quarter, half);
        for (int j = 1; j < quarter; ++j) {
            pair_butterfly(xy, i + j, i - j + half, i + j + half, i - j + span, cc + 2 * j,
                           ss + 2 * j);
        }
    });
}

} // namespace

// Moves the lowest bit of t into r first, so it ends up highest: t = 3 with m = 4 takes r through
// 1, 3, 6 and 12.
int bit_reversed(int t, int m) {
    int r = 0;
    for (int bit = 0; bit < m; ++bit) {
        r = (r << 1) | ((t >> bit) & 1);
    }
    return r;
}

void real_fft_pair_passes(float* xy, int n, int m, int first_pass, simd_path path) {
    // A request for AVX2 on a machine without it falls through to the portable passes.
    if (path == simd_path::avx2 && simd_path_available(simd_path::avx2)) {
        pair_passes_avx2(xy, n, m, first_pass);
    } else {
        pair_passes_portable(xy, n, m, first_pass);
    }
}

} // namespace lorvenk::analysis
