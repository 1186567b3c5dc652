#include "analysis/real_fft_pair_avx2.h"

#include "analysis/fft_stages.h"
#include "analysis/pair_lanes.h"
#include "analysis/twiddle_table.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace lorvenk::analysis {
#if defined(__x86_64__) && defined(__GNUC__)

// Enables AVX2 for the marked functions alone, so the rest of the file needs no special compiler
// flag.
#define LORVENK_AVX2 __attribute__((target("avx2")))

namespace {

// Butterflies j and j+1 of the block at i: the floats in 128 bits, the doubles in 256.
LORVENK_AVX2 inline void two_butterflies(float* xy, int i, int j, int half, int span,
                                         const double* cc, const double* ss) {
    float* p1 = xy + 2 * (i + j);
    float* p3 = xy + 2 * (i + j + half);
    // Positions 2 and 4 fall as j rises, so the load starts at the element of j + 1. With i = 0, j
    // = 1, half = 8 and span = 16, p2 covers elements 6 and 7 and p4 covers 14 and 15; shuffle
    // 0x4E swaps them to 7, 6 and 15, 14, matching j = 1, 2.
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
    // The stores come after all four loads because the butterflies work in place. The descending
    // groups are swapped back into memory order.
    _mm_storeu_ps(p4, _mm_shuffle_ps(n4, n4, 0x4E));
    _mm_storeu_ps(p3, _mm_sub_ps(_mm_xor_ps(x2, _mm_set1_ps(-0.0f)), t2));
    _mm_storeu_ps(p2, _mm_shuffle_ps(n2, n2, 0x4E));
    _mm_storeu_ps(p1, _mm_add_ps(x1, t1));
}

// The two lanes of each of four elements in reverse element order: [e3 e2 e1 e0].
LORVENK_AVX2 inline __m256 reversed_elements(__m256 v) {
    // An element is two floats, moved here as one 64-bit unit, so the order of elements turns
    // round while the two signals keep their places inside each.
    return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(v), 0x1B));
}

// Butterflies j to j+3 of the block at i: the floats in 256 bits, the doubles in two
// registers of 256. Each lane does what two_butterflies does, in the same order.
LORVENK_AVX2 inline void four_butterflies(float* xy, int i, int j, int half, int span,
                                          const double* cc, const double* ss) {
    float* p1 = xy + 2 * (i + j);
    float* p3 = xy + 2 * (i + j + half);
    float* p2 = xy + 2 * (i - j - 3 + half);
    float* p4 = xy + 2 * (i - j - 3 + span);
    const __m256 x1 = _mm256_loadu_ps(p1);
    const __m256 x2 = reversed_elements(_mm256_loadu_ps(p2));
    const __m256d x3_low = _mm256_cvtps_pd(_mm_loadu_ps(p3));
    const __m256d x3_high = _mm256_cvtps_pd(_mm_loadu_ps(p3 + 4));
    const __m128 p4_high = _mm_loadu_ps(p4 + 4);
    const __m128 p4_low = _mm_loadu_ps(p4);
    const __m256d x4_low = _mm256_cvtps_pd(_mm_shuffle_ps(p4_high, p4_high, 0x4E));
    const __m256d x4_high = _mm256_cvtps_pd(_mm_shuffle_ps(p4_low, p4_low, 0x4E));
    const __m256d c_low = _mm256_loadu_pd(cc + 2 * j);
    const __m256d c_high = _mm256_loadu_pd(cc + 2 * j + 4);
    const __m256d s_low = _mm256_loadu_pd(ss + 2 * j);
    const __m256d s_high = _mm256_loadu_pd(ss + 2 * j + 4);
    const __m128 t1_low =
        _mm256_cvtpd_ps(_mm256_add_pd(_mm256_mul_pd(x3_low, c_low), _mm256_mul_pd(x4_low, s_low)));
    const __m128 t1_high = _mm256_cvtpd_ps(
        _mm256_add_pd(_mm256_mul_pd(x3_high, c_high), _mm256_mul_pd(x4_high, s_high)));
    const __m128 t2_low =
        _mm256_cvtpd_ps(_mm256_sub_pd(_mm256_mul_pd(x3_low, s_low), _mm256_mul_pd(x4_low, c_low)));
    const __m128 t2_high = _mm256_cvtpd_ps(
        _mm256_sub_pd(_mm256_mul_pd(x3_high, s_high), _mm256_mul_pd(x4_high, c_high)));
    const __m256 t1 = _mm256_insertf128_ps(_mm256_castps128_ps256(t1_low), t1_high, 1);
    const __m256 t2 = _mm256_insertf128_ps(_mm256_castps128_ps256(t2_low), t2_high, 1);
    _mm256_storeu_ps(p4, reversed_elements(_mm256_sub_ps(x2, t2)));
    _mm256_storeu_ps(p3, _mm256_sub_ps(_mm256_xor_ps(x2, _mm256_set1_ps(-0.0f)), t2));
    _mm256_storeu_ps(p2, reversed_elements(_mm256_sub_ps(x1, t1)));
    _mm256_storeu_ps(p1, _mm256_add_ps(x1, t1));
}

// The block of the pass loop, compiled for AVX2 like the loop that runs it.
struct avx2_block {
    float* xy;
    const twiddle_table* table;

    LORVENK_AVX2 void operator()(int i, int quarter, int half, int span) const {
        const double* cc = table->cos_pair + 2 * quarter;
        const double* ss = table->sin_pair + 2 * quarter;
        pair_block_head(xy, i, quarter, half);
        // Butterfly 0 is the block head, so j starts at 1 and the count left is odd from quarter 2
        // up. For quarter 8, one group of four takes j = 1 to 4, one of two takes 5 and 6, and the
        // single step takes 7.
        int j = 1;
        for (; j + 3 < quarter; j += 4) {
            four_butterflies(xy, i, j, half, span, cc, ss);
        }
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

void pair_passes_avx2(float*, int, int, int) {} // never chosen: no AVX2 here

#endif

} // namespace lorvenk::analysis
