#include "analysis/wide_transform.h"

#include <bit>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvenk::analysis {

void prepare_wide_transform(wide_transform& t, int len) {
    t.len = len;
    t.order = 0;
    while ((1 << t.order) < len) {
        ++t.order;
    }
    for (int n = 0; n < len; ++n) {
        int r = 0;
        for (int bit = 0; bit < t.order; ++bit) {
            r = (r << 1) | ((n >> bit) & 1);
        }
        t.reversed[n] = static_cast<std::uint32_t>(r);
    }
    t.path = chosen_simd_path();
    t.cos_of[0] = 1.0;
    t.sin_of[0] = 0.0;
    for (int half = 1; half < len; half *= 2) {
        for (int j = 0; j < half; ++j) {
            const double angle = std::numbers::pi * j / half;
            t.cos_of[half + j] = static_cast<float>(std::cos(angle));
            t.sin_of[half + j] = static_cast<float>(std::sin(angle));
        }
    }
    for (int quarter = 1; quarter <= len / 4; quarter *= 2) {
        for (int j = 0; j < quarter; ++j) {
            const double angle = std::numbers::pi * 3 * j / (2 * quarter);
            t.cos3_of[quarter + j] = static_cast<float>(std::cos(angle));
            t.sin3_of[quarter + j] = static_cast<float>(std::sin(angle));
        }
    }
}

namespace {

// a * b + c * d and a * b - c * d of float values held in double, rounded to float once.
// Each product of two floats is exact in double, so a fused multiply-add rounds the same
// exact sum once and gives the same bits as the plain expression.
template <bool fused>
[[gnu::always_inline]] inline float sum_of_products(double a, double b, double c, double d) {
    if constexpr (fused) {
        return static_cast<float>(std::fma(a, b, c * d));
    } else {
        return static_cast<float>(a * b + c * d);
    }
}

template <bool fused>
[[gnu::always_inline]] inline float difference_of_products(double a, double b, double c, double d) {
    if constexpr (fused) {
        return static_cast<float>(std::fma(a, b, -(c * d)));
    } else {
        return static_cast<float>(a * b - c * d);
    }
}

// The butterflies of one block, in decimation in frequency: a + b, and a - b times
// exp(-i pi j / h), for j = 0 .. half - 1. Each lane of a vector does exactly these operations.
template <bool fused>
[[gnu::always_inline]] inline void block_butterflies(float* __restrict ar, float* __restrict ai,
                                                     float* __restrict br, float* __restrict bi,
                                                     const double* __restrict cos_of,
                                                     const double* __restrict sin_of, int half) {
    for (int j = 0; j < half; ++j) {
        const float dr = ar[j] - br[j];
        const float di = ai[j] - bi[j];
        ar[j] = ar[j] + br[j];
        ai[j] = ai[j] + bi[j];
        const double c = cos_of[j];
        const double s = sin_of[j];
        br[j] = sum_of_products<fused>(c, dr, s, di);
        bi[j] = difference_of_products<fused>(c, di, s, dr);
    }
}

// The radix-4 butterflies of one block of 4 * quarter values, equal to two passes of the
// above up to rounding: with x0 .. x3 the values j, j + q, j + 2q, j + 3q and W = exp(-i pi / 2q),
// the quarters get (x0 + x2) + (x1 + x3), ((x0 + x2) - (x1 + x3)) W^2j,
// ((x0 - x2) - i (x1 - x3)) W^j and ((x0 - x2) + i (x1 - x3)) W^3j: three twiddle products
// where the two passes take four, and the outputs stay in bit-reversed order.
template <bool fused>
[[gnu::always_inline]] inline void
block_butterflies4(float* __restrict r0, float* __restrict i0, float* __restrict r1,
                   float* __restrict i1, float* __restrict r2, float* __restrict i2,
                   float* __restrict r3, float* __restrict i3, const double* __restrict c1,
                   const double* __restrict s1, const double* __restrict c2,
                   const double* __restrict s2, const double* __restrict c3,
                   const double* __restrict s3, int quarter) {
    for (int j = 0; j < quarter; ++j) {
        const float ar = r0[j] + r2[j];
        const float ai = i0[j] + i2[j];
        const float br = r0[j] - r2[j];
        const float bi = i0[j] - i2[j];
        const float cr = r1[j] + r3[j];
        const float ci = i1[j] + i3[j];
        const float dr = r1[j] - r3[j];
        const float di = i1[j] - i3[j];
        const auto er = static_cast<double>(ar - cr);
        const auto ei = static_cast<double>(ai - ci);
        const auto fr = static_cast<double>(br + di);
        const auto fi = static_cast<double>(bi - dr);
        const auto gr = static_cast<double>(br - di);
        const auto gi = static_cast<double>(bi + dr);
        r0[j] = ar + cr;
        i0[j] = ai + ci;
        r1[j] = sum_of_products<fused>(c2[j], er, s2[j], ei);
        i1[j] = difference_of_products<fused>(c2[j], ei, s2[j], er);
        r2[j] = sum_of_products<fused>(c1[j], fr, s1[j], fi);
        i2[j] = difference_of_products<fused>(c1[j], fi, s1[j], fr);
        r3[j] = sum_of_products<fused>(c3[j], gr, s3[j], gi);
        i3[j] = difference_of_products<fused>(c3[j], gi, s3[j], gr);
    }
}

template <bool fused>
[[gnu::always_inline]] inline void radix4_pass(wide_transform& t, int at, int span, int size) {
    const int q = size / 4;
    for (int i = at; i < at + span; i += size) {
        float* re = t.re + i;
        float* im = t.im + i;
        block_butterflies4<fused>(re, im, re + q, im + q, re + 2 * q, im + 2 * q, re + 3 * q,
                                  im + 3 * q, t.cos_of + 2 * q, t.sin_of + 2 * q, t.cos_of + q,
                                  t.sin_of + q, t.cos3_of + q, t.sin3_of + q, q);
    }
}

// The passes from the whole frame down to blocks of 16, before the last two. An odd count of
// halvings takes one radix-2 pass first. Passes of blocks larger than CACHED_BLOCK run over the
// whole frame; then each cached block takes its remaining passes whole. The blocks are
// independent, so the order changes no value.
constexpr int CACHED_BLOCK = 1024;

template <bool fused> [[gnu::always_inline]] inline void early_passes(wide_transform& t) {
    int size = t.len;
    if ((t.order - 2) % 2 == 1) {
        const int half = size / 2;
        block_butterflies<fused>(t.re, t.im, t.re + half, t.im + half, t.cos_of + half,
                                 t.sin_of + half, half);
        size = half;
    }
    for (; size > CACHED_BLOCK; size /= 4) {
        radix4_pass<fused>(t, 0, t.len, size);
    }
    const int block = size;
    for (int at = 0; at < t.len; at += block) {
        for (int s = block; s >= 16; s /= 4) {
            radix4_pass<fused>(t, at, block, s);
        }
    }
}

// The last two passes at once, where the twiddles are 1 and -i; the values end in
// bit-reversed order.
void last_passes(float* re, float* im, int len) {
#if defined(__SSE2__)
    // Four values at a time, each lane doing the additions below: a - b taken as a + (-b),
    // and x3 - x1 as (x2 x3) - (x0 x1), give the same bits.
    const __m128 odd_negated = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
    for (int i = 0; i < len; i += 4) {
        const __m128 x = _mm_load_ps(re + i);
        const __m128 y = _mm_load_ps(im + i);
        const __m128 ax = _mm_shuffle_ps(x, x, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 bx = _mm_shuffle_ps(x, x, _MM_SHUFFLE(3, 2, 3, 2));
        const __m128 ay = _mm_shuffle_ps(y, y, _MM_SHUFFLE(1, 0, 1, 0));
        const __m128 by = _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 2, 3, 2));
        const __m128 sx = _mm_add_ps(ax, bx);                              // r0 r1
        const __m128 dx = _mm_sub_ps(ax, bx);                              // r2, x1 - x3
        const __m128 nx = _mm_sub_ps(bx, ax);                              // -, x3 - x1 = i3
        const __m128 sy = _mm_add_ps(ay, by);                              // i0 i1
        const __m128 dy = _mm_sub_ps(ay, by);                              // i2, y1 - y3 = r3
        const __m128 px = _mm_shuffle_ps(sx, dx, _MM_SHUFFLE(0, 0, 0, 0)); // r0 r0 r2 r2
        const __m128 qx = _mm_shuffle_ps(sx, dy, _MM_SHUFFLE(1, 1, 1, 1)); // r1 r1 r3 r3
        const __m128 py = _mm_shuffle_ps(sy, dy, _MM_SHUFFLE(0, 0, 0, 0)); // i0 i0 i2 i2
        const __m128 qy = _mm_shuffle_ps(sy, nx, _MM_SHUFFLE(1, 1, 1, 1)); // i1 i1 i3 i3
        _mm_store_ps(re + i, _mm_add_ps(px, _mm_xor_ps(qx, odd_negated)));
        _mm_store_ps(im + i, _mm_add_ps(py, _mm_xor_ps(qy, odd_negated)));
    }
#else
    for (int i = 0; i < len; i += 4) {
        const float r0 = re[i] + re[i + 2];
        const float i0 = im[i] + im[i + 2];
        const float r2 = re[i] - re[i + 2];
        const float i2 = im[i] - im[i + 2];
        const float r1 = re[i + 1] + re[i + 3];
        const float i1 = im[i + 1] + im[i + 3];
        // (re[i + 1] - re[i + 3]) + i (im[i + 1] - im[i + 3]), times -i
        const float r3 = im[i + 1] - im[i + 3];
        const float i3 = re[i + 3] - re[i + 1];
        re[i] = r0 + r1;
        im[i] = i0 + i1;
        re[i + 1] = r0 - r1;
        im[i + 1] = i0 - i1;
        re[i + 2] = r2 + r3;
        im[i + 2] = i2 + i3;
        re[i + 3] = r2 - r3;
        im[i + 3] = i2 - i3;
    }
#endif
}

// The bit reversal of the `bits` low bits of n.
[[gnu::always_inline]] inline int reversed_bits(int n, int bits) {
    int r = 0;
    for (int bit = 0; bit < bits; ++bit) {
        r = (r << 1) | ((n >> bit) & 1);
    }
    return r;
}

// The transform's values, left in bit-reversed order, in bin order (for 256 points or more), a
// tile of 16 by 16 at a time: with k = (a, m, c), a and c of 4 bits, k sits at (rev c, rev m, rev
// a), so each tile reads 16 runs of 16 neighbours and writes 16 runs of 16 neighbours.
[[gnu::always_inline]] inline void to_bin_order(const float* __restrict from, float* __restrict to,
                                                int order) {
    constexpr int SIDE = 16;
    constexpr int REV4[SIDE] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};
    const int middle_bits = order - 8;
    const int row = 1 << (order - 4);
    float tile[SIDE][SIDE];
    for (int m = 0; m < (1 << middle_bits); ++m) {
        const int rm = reversed_bits(m, middle_bits);
        for (int c = 0; c < SIDE; ++c) {
            const float* in = from + REV4[c] * row + rm * SIDE;
            for (int a = 0; a < SIDE; ++a) {
                tile[c][a] = in[REV4[a]];
            }
        }
        for (int a = 0; a < SIDE; ++a) {
            float* out = to + a * row + m * SIDE;
            for (int c = 0; c < SIDE; ++c) {
                out[c] = tile[c][a];
            }
        }
    }
}

// |X|^2 and |Y|^2 of Z = X + i Y from a bin and its mirror.
[[gnu::always_inline]] inline void pair_powers(double zr, double zi, double mr, double mi,
                                               double& ref, double& proc) {
    const double xr = zr + mr;
    const double xi = zi - mi;
    const double yr = zi + mi;
    const double yi = zr - mr;
    ref = 0.25 * (xr * xr + xi * xi);
    proc = 0.25 * (yr * yr + yi * yi);
}

// The whole frame: windowing, the passes, and the powers taken apart.
template <bool fused>
[[gnu::always_inline]] inline void frame_powers(wide_transform& t, const float* window,
                                                const float* reference, const float* processed,
                                                double* ref_power, double* proc_power) {
    const int len = t.len;
    // The magnitude bits of every windowed value, or'd together: 0 only for a silent frame.
    std::uint32_t ref_bits = 0;
    std::uint32_t proc_bits = 0;
    for (int n = 0; n < len; ++n) {
        t.re[n] = reference[n] * window[n];
        t.im[n] = processed[n] * window[n];
        ref_bits |= std::bit_cast<std::uint32_t>(t.re[n]) & 0x7fffffffu;
        proc_bits |= std::bit_cast<std::uint32_t>(t.im[n]) & 0x7fffffffu;
    }
    const bool ref_sounds = ref_bits != 0;
    const bool proc_sounds = proc_bits != 0;
    early_passes<fused>(t);
    last_passes(t.re, t.im, len);
    // Z = X + i Y: X_k = (Z_k + conj Z_(len-k)) / 2 and Y_k = (Z_k - conj Z_(len-k)) / (2 i),
    // from the values put back in bin order; bin 0 and len / 2 are their own mirrors.
    if (t.order >= 8) {
        to_bin_order(t.re, t.bin_re, t.order);
        to_bin_order(t.im, t.bin_im, t.order);
    } else {
        for (int k = 0; k < len; ++k) {
            t.bin_re[k] = t.re[t.reversed[k]];
            t.bin_im[k] = t.im[t.reversed[k]];
        }
    }
    const float* __restrict zr = t.bin_re;
    const float* __restrict zi = t.bin_im;
    pair_powers(zr[0], zi[0], zr[0], zi[0], ref_power[0], proc_power[0]);
    for (int k = 1; k <= len / 2; ++k) {
        pair_powers(zr[k], zi[k], zr[len - k], zi[len - k], ref_power[k], proc_power[k]);
    }
    // A silent frame's spectrum is exactly zero, as its own transform would give; the other
    // signal's rounding must not leak into it.
    for (int k = 0; !ref_sounds && k <= len / 2; ++k) {
        ref_power[k] = 0.0;
    }
    for (int k = 0; !proc_sounds && k <= len / 2; ++k) {
        proc_power[k] = 0.0;
    }
}

void frame_powers_portable(wide_transform& t, const float* window, const float* reference,
                           const float* processed, double* ref_power, double* proc_power) {
    frame_powers<false>(t, window, reference, processed, ref_power, proc_power);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2,fma")))
#endif
void frame_powers_avx2(wide_transform& t, const float* window, const float* reference,
                       const float* processed, double* ref_power, double* proc_power) {
    frame_powers<true>(t, window, reference, processed, ref_power, proc_power);
}

// The AVX2 path fuses its multiply-adds; a processor with AVX2 but no FMA takes the portable
// path, which gives the same bits.
bool fused_multiply_add_available() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const bool available = __builtin_cpu_supports("fma") != 0;
    return available;
#else
    return false;
#endif
}

} // namespace

void wide_frame_powers(wide_transform& t, const float* window, const float* reference,
                       const float* processed, double* ref_power, double* proc_power) {
    if (t.path == simd_path::avx2 && fused_multiply_add_available()) {
        frame_powers_avx2(t, window, reference, processed, ref_power, proc_power);
    } else {
        frame_powers_portable(t, window, reference, processed, ref_power, proc_power);
    }
}

} // namespace lorvenk::analysis
