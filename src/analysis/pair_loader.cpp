#include "analysis/pair_loader.h"

#include "analysis/pair_lanes.h"
#include "analysis/real_fft_pair.h"
#include "analysis/twiddle_table.h"

namespace lorvenk::analysis {

namespace {

// A sample times its coefficient, rounded to float once. A 16-bit sample or a float has at
// most 24 significant bits, as has the coefficient: their product is exact in double, so the
// single-precision product is the very value that the double product rounds to.
inline float windowed_sample(float sample, float coefficient) {
    return static_cast<float>(static_cast<double>(sample) * static_cast<double>(coefficient));
}

#if defined(__SSE2__)
// Four samples of each frame windowed and stored interleaved, lane by lane.
inline void window_four(const float* coefficients, __m128 ref, __m128 proc, float* w) {
    const __m128 c = _mm_loadu_ps(coefficients);
    const __m128 a = _mm_mul_ps(ref, c);
    const __m128 b = _mm_mul_ps(proc, c);
    _mm_storeu_ps(w, _mm_unpacklo_ps(a, b));
    _mm_storeu_ps(w + 4, _mm_unpackhi_ps(a, b));
}

// The 16-bit samples at the low and high half of `v` as floats, exactly.
inline __m128 low_items(__m128i v) {
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(v, v), 16));
}
inline __m128 high_items(__m128i v) {
    return _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpackhi_epi16(v, v), 16));
}
#endif

void window_both(const pair_loader& loader, const float* ref_frame, const float* proc_frame,
                 float* w) {
    int s = 0;
#if defined(__SSE2__)
    for (; s + 4 <= loader.n; s += 4) {
        window_four(loader.window + s, _mm_loadu_ps(ref_frame + s), _mm_loadu_ps(proc_frame + s),
                    w + 2 * s);
    }
#endif
    for (; s < loader.n; ++s) {
        w[2 * s] = windowed_sample(ref_frame[s], loader.window[s]);
        w[2 * s + 1] = windowed_sample(proc_frame[s], loader.window[s]);
    }
}

// A 16-bit sample and its float are the same value; beyond the frame the window is zero and
// so is what it gives.
void window_both(const pair_loader& loader, const std::int16_t* ref_frame,
                 const std::int16_t* proc_frame, float* w) {
    int s = 0;
#if defined(__SSE2__)
    for (; s + 8 <= loader.frame_len; s += 8) {
        const __m128i ref = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ref_frame + s));
        const __m128i proc = _mm_loadu_si128(reinterpret_cast<const __m128i*>(proc_frame + s));
        window_four(loader.window + s, low_items(ref), low_items(proc), w + 2 * s);
        window_four(loader.window + s + 4, high_items(ref), high_items(proc), w + 2 * s + 8);
    }
#endif
    for (; s < loader.frame_len; ++s) {
        w[2 * s] = windowed_sample(static_cast<float>(ref_frame[s]), loader.window[s]);
        w[2 * s + 1] = windowed_sample(static_cast<float>(proc_frame[s]), loader.window[s]);
    }
    for (s = loader.frame_len; s < loader.n; ++s) {
        w[2 * s] = 0.0f;
        w[2 * s + 1] = 0.0f;
    }
}

int gather_windowed_pair(const pair_loader& loader, const float* windowed, float* spectra);

} // namespace

void prepare_pair_loader(const analysis_params& params, pair_loader& loader) {
    loader.n = params.fft_len;
    loader.order = params.fft_order;
    loader.frame_len = params.frame_len;
    for (int s = 0; s < MAX_FFT_LEN; ++s) {
        loader.window[s] = s < params.frame_len ? params.window[s] : 0.0f;
    }
    for (int t = 0; t < loader.n / 2; ++t) {
        loader.pair_source[t] = static_cast<std::uint16_t>(bit_reversed(2 * t, loader.order));
    }
}

int load_windowed_pair(const pair_loader& loader, const float* ref_frame, const float* proc_frame,
                       float* windowed, float* spectra) {
    window_both(loader, ref_frame, proc_frame, windowed);
    return gather_windowed_pair(loader, windowed, spectra);
}

int load_windowed_pair(const pair_loader& loader, const std::int16_t* ref_frame,
                       const std::int16_t* proc_frame, float* windowed, float* spectra) {
    window_both(loader, ref_frame, proc_frame, windowed);
    return gather_windowed_pair(loader, windowed, spectra);
}

namespace {

// After the permutation, pair t holds the values from r and r + n/2 (r = the bit-reversed
// position of 2t); the length-2 butterfly makes their sum and difference. Where n allows
// them, the first two passes (blocks of four, then of eight) follow on the registers.
int gather_windowed_pair(const pair_loader& loader, const float* windowed, float* spectra) {
    const int n = loader.n;
    const int h = n / 2;
    const float* w = windowed;
    float* xy = spectra;
#if defined(__SSE2__)
    const auto pair_sum_and_difference = [&](int t, __m128& sum, __m128& difference) {
        const int r = loader.pair_source[t];
        const __m128 a = load_lanes(w + 2 * r);
        const __m128 b = load_lanes(w + 2 * (r + h));
        sum = _mm_add_ps(a, b);
        difference = _mm_sub_ps(a, b);
    };
    if (n >= 8) {
        const twiddle_table& table = twiddles();
        const __m128d c = _mm_loadu_pd(table.cos_pair + 2 * 3); // quarter 2, j 1
        const __m128d s = _mm_loadu_pd(table.sin_pair + 2 * 3);
        for (int t = 0; t < h; t += 4) {
            __m128 z[8];
            for (int u = 0; u < 4; ++u) {
                pair_sum_and_difference(t + u, z[2 * u], z[2 * u + 1]);
            }
            for (int i = 0; i < 8; i += 4) { // first pass: quarter 1, half 2
                const __m128 head = z[i];
                z[i] = _mm_add_ps(head, z[i + 2]);
                z[i + 2] = _mm_sub_ps(head, z[i + 2]);
                z[i + 3] = negate_lanes(z[i + 3]);
            }
            const __m128 head = z[0]; // second pass: quarter 2, half 4
            z[0] = _mm_add_ps(head, z[4]);
            z[4] = _mm_sub_ps(head, z[4]);
            z[6] = negate_lanes(z[6]);
            rotate_lanes(z[1], z[3], z[5], z[7], c, s);
            for (int u = 0; u < 4; ++u) {
                _mm_storeu_ps(xy + 4 * (t + u), _mm_movelh_ps(z[2 * u], z[2 * u + 1]));
            }
        }
        return 3;
    }
#endif
    for (int t = 0; t < h; ++t) {
        const int r = loader.pair_source[t];
        for (int lane = 0; lane < 2; ++lane) {
            const float a = w[2 * r + lane];
            const float b = w[2 * (r + h) + lane];
            xy[4 * t + lane] = a + b;
            xy[4 * t + 2 + lane] = a - b;
        }
    }
    return 1;
}

} // namespace

} // namespace lorvenk::analysis
