#include "analysis/real_fft_pair_avx2.h"

#include "analysis/pair_lanes.h"
#include "analysis/twiddle_table.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define LORVENK_AVX2 __attribute__((target("avx2")))

namespace {

// Turns the order of the four lane pairs around: pairs for j+3 .. j become j .. j+3.
LORVENK_AVX2 inline __m256 reverse_pairs(__m256 v) {
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), 0x1B));
}

LORVENK_AVX2 inline __m256 narrow(__m256d low, __m256d high) {
    return _mm256_set_m128(_mm256_cvtpd_ps(high), _mm256_cvtpd_ps(low));
}

// Butterflies j .. j+3 of the block at i, each exactly as pair_butterfly does it.
LORVENK_AVX2 inline void four_butterflies(float* xy, int i, int j, int half, int span,
                                          const double* cc, const double* ss) {
    float* p1 = xy + 2 * (i + j);
    float* p3 = xy + 2 * (i + j + half);
    float* p2 = xy + 2 * (i - j - 3 + half);
    float* p4 = xy + 2 * (i - j - 3 + span);
    const __m256 x1 = _mm256_loadu_ps(p1);
    const __m256 x3 = _mm256_loadu_ps(p3);
    const __m256 x2 = reverse_pairs(_mm256_loadu_ps(p2));
    const __m256 x4 = reverse_pairs(_mm256_loadu_ps(p4));
    const __m256d x3_low = _mm256_cvtps_pd(_mm256_castps256_ps128(x3));
    const __m256d x3_high = _mm256_cvtps_pd(_mm256_extractf128_ps(x3, 1));
    const __m256d x4_low = _mm256_cvtps_pd(_mm256_castps256_ps128(x4));
    const __m256d x4_high = _mm256_cvtps_pd(_mm256_extractf128_ps(x4, 1));
    const __m256d c_low = _mm256_loadu_pd(cc + 2 * j);
    const __m256d c_high = _mm256_loadu_pd(cc + 2 * j + 4);
    const __m256d s_low = _mm256_loadu_pd(ss + 2 * j);
    const __m256d s_high = _mm256_loadu_pd(ss + 2 * j + 4);
    const __m256 t1 =
        narrow(_mm256_add_pd(_mm256_mul_pd(x3_low, c_low), _mm256_mul_pd(x4_low, s_low)),
               _mm256_add_pd(_mm256_mul_pd(x3_high, c_high), _mm256_mul_pd(x4_high, s_high)));
    const __m256 t2 =
        narrow(_mm256_sub_pd(_mm256_mul_pd(x3_low, s_low), _mm256_mul_pd(x4_low, c_low)),
               _mm256_sub_pd(_mm256_mul_pd(x3_high, s_high), _mm256_mul_pd(x4_high, c_high)));
    const __m256 minus_x2 = _mm256_xor_ps(x2, _mm256_set1_ps(-0.0f));
    _mm256_storeu_ps(p4, reverse_pairs(_mm256_sub_ps(x2, t2)));
    _mm256_storeu_ps(p3, _mm256_sub_ps(minus_x2, t2));
    _mm256_storeu_ps(p2, reverse_pairs(_mm256_sub_ps(x1, t1)));
    _mm256_storeu_ps(p1, _mm256_add_ps(x1, t1));
}

} // namespace

LORVENK_AVX2 void pair_passes_avx2(float* xy, int n, int m) {
    const twiddle_table& table = twiddles();
    int quarter = 1;
    int half = 2;
    for (int pass = 1; pass < m; ++pass) {
        const int span = 2 * half;
        const double* cc = table.cos_pair + 2 * quarter;
        const double* ss = table.sin_pair + 2 * quarter;
        for (int i = 0; i < n; i += span) {
            pair_block_head(xy, i, quarter, half);
            int j = 1;
            for (; j + 3 < quarter; j += 4) {
                four_butterflies(xy, i, j, half, span, cc, ss);
            }
            for (; j < quarter; ++j) {
                pair_butterfly(xy, i + j, i - j + half, i + j + half, i - j + span, cc + 2 * j,
                               ss + 2 * j);
            }
        }
        quarter = half;
        half = span;
    }
}

#else

void pair_passes_avx2(float*, int, int) {}

#endif
