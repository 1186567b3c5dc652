#include "analysis/wide_transform.h"

#include <cmath>
#include <numbers>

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

// The first two passes at once, where the twiddles are 1 and -i.
void first_passes(float* re, float* im, int len) {
    for (int i = 0; i < len; i += 4) {
        const float r0 = re[i] + re[i + 1];
        const float i0 = im[i] + im[i + 1];
        const float r1 = re[i] - re[i + 1];
        const float i1 = im[i] - im[i + 1];
        const float r2 = re[i + 2] + re[i + 3];
        const float i2 = im[i + 2] + im[i + 3];
        // (re[i + 2] - re[i + 3]) + i (im[i + 2] - im[i + 3]), times -i
        const float r3 = im[i + 2] - im[i + 3];
        const float i3 = re[i + 3] - re[i + 2];
        re[i] = r0 + r2;
        im[i] = i0 + i2;
        re[i + 2] = r0 - r2;
        im[i + 2] = i0 - i2;
        re[i + 1] = r1 + r3;
        im[i + 1] = i1 + i3;
        re[i + 3] = r1 - r3;
        im[i + 3] = i1 - i3;
    }
}

// The butterflies of one block: b times exp(-i pi j / h) added to and taken from a, for
// j = 0 .. half - 1. Each lane of a vector does exactly these operations.
[[gnu::always_inline]] inline void block_butterflies(float* __restrict ar, float* __restrict ai,
                                                     float* __restrict br, float* __restrict bi,
                                                     const double* __restrict cos_of,
                                                     const double* __restrict sin_of, int half) {
    for (int j = 0; j < half; ++j) {
        const double c = cos_of[j];
        const double s = sin_of[j];
        const double xr = br[j];
        const double xi = bi[j];
        const auto tr = static_cast<float>(c * xr + s * xi);
        const auto ti = static_cast<float>(c * xi - s * xr);
        const float ur = ar[j];
        const float ui = ai[j];
        ar[j] = ur + tr;
        ai[j] = ui + ti;
        br[j] = ur - tr;
        bi[j] = ui - ti;
    }
}

// The radix-2 passes of half 4 and more over the bit-reversed values.
[[gnu::always_inline]] inline void later_passes(wide_transform& t) {
    for (int half = 4; half < t.len; half *= 2) {
        for (int i = 0; i < t.len; i += 2 * half) {
            block_butterflies(t.re + i, t.im + i, t.re + i + half, t.im + i + half,
                              t.cos_of + half, t.sin_of + half, half);
        }
    }
}

void later_passes_portable(wide_transform& t) { later_passes(t); }

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void later_passes_avx2(wide_transform& t) { later_passes(t); }
#else
void later_passes_avx2(wide_transform& t) { later_passes(t); }
#endif

} // namespace

void wide_frame_powers(wide_transform& t, const float* window, const float* reference,
                       const float* processed, double* ref_power, double* proc_power) {
    const int len = t.len;
    for (int n = 0; n < len; ++n) {
        const int r = t.reversed[n];
        t.re[r] = reference[n] * window[n];
        t.im[r] = processed[n] * window[n];
    }
    first_passes(t.re, t.im, len);
    if (t.path == simd_path::avx2) {
        later_passes_avx2(t);
    } else {
        later_passes_portable(t);
    }
    // Z = X + i Y: X_k = (Z_k + conj Z_(len-k)) / 2 and Y_k = (Z_k - conj Z_(len-k)) / (2 i).
    for (int k = 0; k <= len / 2; ++k) {
        const int mirror = (len - k) & (len - 1);
        const double zr = t.re[k];
        const double zi = t.im[k];
        const double mr = t.re[mirror];
        const double mi = t.im[mirror];
        const double xr = zr + mr;
        const double xi = zi - mi;
        const double yr = zi + mi;
        const double yi = zr - mr;
        ref_power[k] = 0.25 * (xr * xr + xi * xi);
        proc_power[k] = 0.25 * (yr * yr + yi * yi);
    }
}

} // namespace lorvenk::detail
