#pragma once

// Steps on two interleaved signals, one per lane: xy[2t] belongs to the first signal and
// xy[2t + 1] to the second. Each lane does exactly the operations of the scalar steps in
// fft_stages.h and band_walk.cpp, in the same precision and order.

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace lorvenk::analysis {
#if defined(__SSE2__)

inline __m128 load_lanes(const float* p) {
    return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(p));
}

inline void store_lanes(float* p, __m128 v) {
    _mm_storel_pi(reinterpret_cast<__m64*>(p), v);
}

inline __m128 negate_lanes(__m128 v) {
    return _mm_xor_ps(v, _mm_set1_ps(-0.0f));
}

inline void pair_block_head(float* xy, int i, int quarter, int half) {
    const __m128 t = load_lanes(xy + 2 * i);
    const __m128 h = load_lanes(xy + 2 * (i + half));
    store_lanes(xy + 2 * i, _mm_add_ps(t, h));
    store_lanes(xy + 2 * (i + half), _mm_sub_ps(t, h));
    float* q = xy + 2 * (i + quarter + half);
    store_lanes(q, negate_lanes(load_lanes(q)));
}

// The butterfly on values held in registers: x1 .. x4 become the new values for i1 .. i4.
inline void rotate_lanes(__m128& x1, __m128& x2, __m128& x3, __m128& x4, __m128d c, __m128d s) {
    const __m128d w3 = _mm_cvtps_pd(x3);
    const __m128d w4 = _mm_cvtps_pd(x4);
    const __m128 t1 = _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(w3, c), _mm_mul_pd(w4, s)));
    const __m128 t2 = _mm_cvtpd_ps(_mm_sub_pd(_mm_mul_pd(w3, s), _mm_mul_pd(w4, c)));
    x4 = _mm_sub_ps(x2, t2);
    x3 = _mm_sub_ps(negate_lanes(x2), t2);
    x2 = _mm_sub_ps(x1, t1);
    x1 = _mm_add_ps(x1, t1);
}

// cc and ss point at the twiddle's two widened copies.
inline void pair_butterfly(float* xy, int i1, int i2, int i3, int i4, const double* cc,
                           const double* ss) {
    __m128 x1 = load_lanes(xy + 2 * i1);
    __m128 x2 = load_lanes(xy + 2 * i2);
    __m128 x3 = load_lanes(xy + 2 * i3);
    __m128 x4 = load_lanes(xy + 2 * i4);
    rotate_lanes(x1, x2, x3, x4, _mm_loadu_pd(cc), _mm_loadu_pd(ss));
    store_lanes(xy + 2 * i4, x4);
    store_lanes(xy + 2 * i3, x3);
    store_lanes(xy + 2 * i2, x2);
    store_lanes(xy + 2 * i1, x1);
}

// Both band sums live in the two low lanes of `sums`; `power` keeps the same energies
// summed in double precision.
inline __m128 pair_band_step(__m128 sums, __m128d& power, const float* xy, int k, int n) {
    const __m128d a = _mm_cvtps_pd(load_lanes(xy + 2 * k));
    const __m128d b = _mm_cvtps_pd(load_lanes(xy + 2 * (n - k)));
    const __m128d energy = _mm_add_pd(_mm_mul_pd(a, a), _mm_mul_pd(b, b));
    power = _mm_add_pd(power, energy);
    return _mm_cvtpd_ps(_mm_add_pd(_mm_cvtps_pd(sums), energy));
}

#else

struct lane_sums {
    float v[2];
};

inline void pair_block_head(float* xy, int i, int quarter, int half) {
    for (int lane = 0; lane < 2; ++lane) {
        float* x = xy + lane;
        const float t = x[2 * i];
        x[2 * i] = t + x[2 * (i + half)];
        x[2 * (i + half)] = t - x[2 * (i + half)];
        x[2 * (i + quarter + half)] = -x[2 * (i + quarter + half)];
    }
}

inline void pair_butterfly(float* xy, int i1, int i2, int i3, int i4, const double* cc,
                           const double* ss) {
    for (int lane = 0; lane < 2; ++lane) {
        float* x = xy + lane;
        const double x3 = x[2 * i3];
        const double x4 = x[2 * i4];
        const float t1 = static_cast<float>(x3 * cc[lane] + x4 * ss[lane]);
        const float t2 = static_cast<float>(x3 * ss[lane] - x4 * cc[lane]);
        x[2 * i4] = x[2 * i2] - t2;
        x[2 * i3] = -x[2 * i2] - t2;
        x[2 * i2] = x[2 * i1] - t1;
        x[2 * i1] = x[2 * i1] + t1;
    }
}

struct lane_power {
    double v[2];
};

inline lane_sums pair_band_step(lane_sums sums, lane_power& power, const float* xy, int k, int n) {
    for (int lane = 0; lane < 2; ++lane) {
        const double a = xy[2 * k + lane];
        const double b = xy[2 * (n - k) + lane];
        const double energy = a * a + b * b;
        sums.v[lane] = static_cast<float>(static_cast<double>(sums.v[lane]) + energy);
        power.v[lane] += energy;
    }
    return sums;
}

#endif

} // namespace lorvenk::analysis
