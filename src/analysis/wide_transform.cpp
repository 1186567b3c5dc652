#include "analysis/wide_transform.h"

#include <bit>
#include <cmath>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvenk::detail {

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
        t.reversed[n] = static_cast<std::uint16_t>(r);
    }
    for (int k = 0; k <= len / 2; ++k) {
        t.mirror_of[k] = t.reversed[(len - k) & (len - 1)];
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
}

namespace {

// The butterflies of one block, in decimation in frequency: a + b, and a - b times
// exp(-i pi j / h), for j = 0 .. half - 1. Each lane of a vector does exactly these operations.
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
        br[j] = static_cast<float>(c * static_cast<double>(dr) + s * static_cast<double>(di));
        bi[j] = static_cast<float>(c * static_cast<double>(di) - s * static_cast<double>(dr));
    }
}

// The passes of half size / 2 down to 4 over the block of `size` values at `at`. A large
// block takes its first pass and then each of its halves whole, which then stay in cache;
// the blocks are independent, so the order changes no value.
constexpr int CACHED_BLOCK = 1024;

[[gnu::always_inline]] inline void block_passes(wide_transform& t, int at, int size) {
    for (int half = size / 2; half >= 4; half /= 2) {
        for (int i = at; i < at + size; i += 2 * half) {
            block_butterflies(t.re + i, t.im + i, t.re + i + half, t.im + i + half,
                              t.cos_of + half, t.sin_of + half, half);
        }
    }
}

[[gnu::always_inline]] inline void early_passes(wide_transform& t) {
    for (int size = t.len; size > CACHED_BLOCK; size /= 2) {
        const int half = size / 2;
        for (int i = 0; i < t.len; i += size) {
            block_butterflies(t.re + i, t.im + i, t.re + i + half, t.im + i + half,
                              t.cos_of + half, t.sin_of + half, half);
        }
    }
    const int size = t.len < CACHED_BLOCK ? t.len : CACHED_BLOCK;
    for (int at = 0; at < t.len; at += size) {
        block_passes(t, at, size);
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
        const __m128 sx = _mm_add_ps(ax, bx);  // r0 r1
        const __m128 dx = _mm_sub_ps(ax, bx);  // r2, x1 - x3
        const __m128 nx = _mm_sub_ps(bx, ax);  // -, x3 - x1 = i3
        const __m128 sy = _mm_add_ps(ay, by);  // i0 i1
        const __m128 dy = _mm_sub_ps(ay, by);  // i2, y1 - y3 = r3
        const __m128 px = _mm_shuffle_ps(sx, dx, _MM_SHUFFLE(0, 0, 0, 0));  // r0 r0 r2 r2
        const __m128 qx = _mm_shuffle_ps(sx, dy, _MM_SHUFFLE(1, 1, 1, 1));  // r1 r1 r3 r3
        const __m128 py = _mm_shuffle_ps(sy, dy, _MM_SHUFFLE(0, 0, 0, 0));  // i0 i0 i2 i2
        const __m128 qy = _mm_shuffle_ps(sy, nx, _MM_SHUFFLE(1, 1, 1, 1));  // i1 i1 i3 i3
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


// The whole frame: windowing, the passes, and the powers taken apart.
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
    early_passes(t);
    last_passes(t.re, t.im, len);
    // Z = X + i Y, Z_k at position reversed[k]: X_k = (Z_k + conj Z_(len-k)) / 2 and
    // Y_k = (Z_k - conj Z_(len-k)) / (2 i).
    for (int k = 0; k <= len / 2; ++k) {
        const int at = t.reversed[k];
        const int mirror = t.mirror_of[k];
        const double zr = t.re[at];
        const double zi = t.im[at];
        const double mr = t.re[mirror];
        const double mi = t.im[mirror];
        const double xr = zr + mr;
        const double xi = zi - mi;
        const double yr = zi + mi;
        const double yi = zr - mr;
        ref_power[k] = 0.25 * (xr * xr + xi * xi);
        proc_power[k] = 0.25 * (yr * yr + yi * yi);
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
    frame_powers(t, window, reference, processed, ref_power, proc_power);
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2")))
#endif
void frame_powers_avx2(wide_transform& t, const float* window, const float* reference,
                       const float* processed, double* ref_power, double* proc_power) {
    frame_powers(t, window, reference, processed, ref_power, proc_power);
}

} // namespace

void wide_frame_powers(wide_transform& t, const float* window, const float* reference,
                       const float* processed, double* ref_power, double* proc_power) {
    if (t.path == simd_path::avx2) {
        frame_powers_avx2(t, window, reference, processed, ref_power, proc_power);
    } else {
        frame_powers_portable(t, window, reference, processed, ref_power, proc_power);
    }
}

} // namespace lorvenk::detail
