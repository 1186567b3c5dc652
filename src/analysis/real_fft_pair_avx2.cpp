#include "analysis/real_fft_pair_avx2.h"

#include "analysis/fft_stages.h"
#include "analysis/pair_lanes.h"
#include "analysis/twiddle_table.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace lorvenk::detail {
#if defined(__x86_64__) && defined(__GNUC__)

#define LORVENK_AVX2 __attribute__((target("avx2")))

namespace {

// Butterflies j and j+1 of the block at i: the floats in 128 bits, the doubles in 256.
LORVENK_AVX2 inline void two_butterflies(float* xy, int i, int j, int half, int span,
                                         const double* cc, const double* ss) {
    float* p1 = xy + 2 * (i + j);
    float* p3 = xy + 2 * (i + j + half);
    float* p2 = xy + 2 * (i - j - 1 + half);
    float* p4 = xy + 2 * (i - j - 1 + span);
    const __m128 x1 = _mm_loadu_ps(p1);
    const __m128 x2 = _mm_shuffle_ps(_mm_loadu_ps(p2), _mm_loadu_ps(p2), 0x4E);
    const __m256d x3 = _mm256_cvtps_pd(_mm_loadu_ps(p3));
    const __m256d x4 = _mm256_cvtps_pd(_mm_shuffle_ps(_mm_loadu_ps(p4), _mm_loadu_ps(p4), 0x4E));
    const __m256d c = _mm256_loadu_pd(cc + 2 * j);
    const __m256d s = _mm256_loadu_pd(ss + 2 * j);
    const __m128 t1 = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(x3, c), _mm256_mul_pd(x4, s)));
    const __m128 t2 = _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(x3, s), _mm256_mul_pd(x4, c)));
    const __m128 n4 = _mm_sub_ps(x2, t2);
    const __m128 n2 = _mm_sub_ps(x1, t1);
    _mm_storeu_ps(p4, _mm_shuffle_ps(n4, n4, 0x4E));
    _mm_storeu_ps(p3, _mm_sub_ps(_mm_xor_ps(x2, _mm_set1_ps(-0.0f)), t2));
    _mm_storeu_ps(p2, _mm_shuffle_ps(n2, n2, 0x4E));
    _mm_storeu_ps(p1, _mm_add_ps(x1, t1));
}

// The block of the pass loop, compiled for AVX2 like the loop that runs it.
struct avx2_block {
    float* xy;
    const twiddle_table* table;

    LORVENK_AVX2 void operator()(int i, int quarter, int half, int span) const {
        const double* cc = table->cos_pair + 2 * quarter;
        const double* ss = table->sin_pair + 2 * quarter;
        pair_block_head(xy, i, quarter, half);
        int j = 1;
        for (; j + 1 < quarter; j += 2) {
            two_butterflies(xy, i, j, half, span, cc, ss);
        }
        for (; j < quarter; ++j) {
            pair_butterfly(xy, i + j, i - j + half, i + j + half, i - j + span, cc + 2 * j,
                           ss + 2 * j);
        }
    }
};

} // namespace

LORVENK_AVX2 void pair_passes_avx2(float* xy, int n, int m, int first_pass) {
    for_each_block(n, m, first_pass, avx2_block{xy, &twiddles()});
}

#else

void pair_passes_avx2(float*, int, int, int) {}  // never chosen: no AVX2 here

#endif

} // namespace lorvenk::detail
