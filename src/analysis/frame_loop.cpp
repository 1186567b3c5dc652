#include "analysis/frame_loop.h"

#include "analysis/frame_counter.h"

#ifdef LORVENK_LITERAL_FFT
#include "analysis/real_fft_literal.h"
#else
#include "analysis/band_walk_pair.h"
#include "analysis/pair_lanes.h"
#include "analysis/real_fft_pair.h"
#include "analysis/twiddle_table.h"
#endif

namespace {

void add_means(const band_means& means, band_totals& totals) {
    for (int b = 0; b < means.bands_reached; ++b) {
        totals.ref_energy[b] =
            static_cast<float>(static_cast<double>(totals.ref_energy[b]) + means.ref[b]);
        totals.proc_energy[b] =
            static_cast<float>(static_cast<double>(totals.proc_energy[b]) + means.proc[b]);
    }
}

#ifdef LORVENK_LITERAL_FFT

// The plain analysis with the literal transform: what the fast path is timed against.
struct frame_buffers {
    std::int16_t ref_pcm[MAX_FFT_LEN];
    std::int16_t proc_pcm[MAX_FFT_LEN];
    float ref_spectrum[MAX_FFT_LEN];
    float proc_spectrum[MAX_FFT_LEN];
};

void prepare_buffers(frame_buffers&, const analysis_params&, const band_table&) {}

void window_frame(const std::int16_t* pcm, const analysis_params& params, float* out) {
    for (int n = 0; n < params.frame_len; ++n) {
        out[n] = static_cast<float>(pcm[n]) * params.window[n];
    }
    for (int n = params.frame_len; n < params.fft_len; ++n) {
        out[n] = 0.0f;
    }
}

void analyse_pair(frame_buffers& buf, const analysis_params& params, const band_table& bands,
                  band_means& means) {
    window_frame(buf.ref_pcm, params, buf.ref_spectrum);
    window_frame(buf.proc_pcm, params, buf.proc_spectrum);
    const auto n = static_cast<std::int16_t>(params.fft_len);
    const auto m = static_cast<std::int16_t>(params.fft_order);
    real_fft_literal(buf.ref_spectrum, n, m);
    real_fft_literal(buf.proc_spectrum, n, m);
    walk_bands(buf.ref_spectrum, buf.proc_spectrum, params, bands, means);
}

#else

// Both frames of a pair are windowed straight into one interleaved buffer, already in
// bit-reversed order and through the length-2 butterflies, and transformed side by side.
struct frame_buffers {
    std::int16_t ref_pcm[MAX_FFT_LEN];   // zero beyond frame_len
    std::int16_t proc_pcm[MAX_FFT_LEN];  // zero beyond frame_len
    float window[MAX_FFT_LEN];           // zero beyond frame_len: the zero fill
    std::uint16_t pair_source[MAX_FFT_LEN / 2];  // where pair t's first value comes from
    alignas(32) float windowed[2 * MAX_FFT_LEN];
    alignas(32) float spectra[2 * MAX_FFT_LEN];
    band_bins bins;
    simd_path path;
};

void prepare_buffers(frame_buffers& buf, const analysis_params& params,
                     const band_table& bands) {
    for (int n = 0; n < params.frame_len; ++n) {
        buf.window[n] = params.window[n];
    }
    for (int t = 0; t < params.fft_len / 2; ++t) {
        buf.pair_source[t] = static_cast<std::uint16_t>(bit_reversed(2 * t, params.fft_order));
    }
    find_band_bins(params, bands, buf.bins);
    buf.path = chosen_simd_path();
}

// Windows both frames into one interleaved buffer, zero beyond frame_len.
void window_both(frame_buffers& buf, int n) {
    float* w = buf.windowed;
    for (int s = 0; s < n; ++s) {
        w[2 * s] = static_cast<float>(buf.ref_pcm[s]) * buf.window[s];
        w[2 * s + 1] = static_cast<float>(buf.proc_pcm[s]) * buf.window[s];
    }
}

// After the permutation, pair t holds the values from r and r + n/2 (r = the bit-reversed
// position of 2t); the length-2 butterfly makes their sum and difference. The first two
// passes follow in the same step where n allows them (blocks of four, then of eight), so
// that the passes go on from the returned one.
int load_bit_reversed_pairs(frame_buffers& buf, int n) {
    const int h = n / 2;
    const float* w = buf.windowed;
    float* xy = buf.spectra;
#if defined(__SSE2__)
    const auto pair_sum_and_difference = [&](int t, __m128& sum, __m128& difference) {
        const int r = buf.pair_source[t];
        const __m128 a = load_lanes(w + 2 * r);
        const __m128 b = load_lanes(w + 2 * (r + h));
        sum = _mm_add_ps(a, b);
        difference = _mm_sub_ps(a, b);
    };
    if (n >= 8) {
        const twiddle_table& table = twiddles();
        const __m128d c = _mm_loadu_pd(table.cos_pair + 2 * 3);
        const __m128d s = _mm_loadu_pd(table.sin_pair + 2 * 3);
        for (int t = 0; t < h; t += 4) {
            __m128 z[8];
            for (int u = 0; u < 4; ++u) {
                pair_sum_and_difference(t + u, z[2 * u], z[2 * u + 1]);
            }
            for (int i = 0; i < 8; i += 4) {  // first pass: quarter 1, half 2
                const __m128 head = z[i];
                z[i] = _mm_add_ps(head, z[i + 2]);
                z[i + 2] = _mm_sub_ps(head, z[i + 2]);
                z[i + 3] = negate_lanes(z[i + 3]);
            }
            const __m128 head = z[0];  // second pass: quarter 2, half 4
            z[0] = _mm_add_ps(head, z[4]);
            z[4] = _mm_sub_ps(head, z[4]);
            z[6] = negate_lanes(z[6]);
            rotate_lanes(z[1], z[3], z[5], z[7], c, s);
            for (int u = 0; u < 4; ++u) {
                _mm_store_ps(xy + 4 * (t + u), _mm_movelh_ps(z[2 * u], z[2 * u + 1]));
            }
        }
        return 3;
    }
#endif
    for (int t = 0; t < h; ++t) {
        const int r = buf.pair_source[t];
        for (int lane = 0; lane < 2; ++lane) {
            const float a = w[2 * r + lane];
            const float b = w[2 * (r + h) + lane];
            xy[4 * t + lane] = a + b;
            xy[4 * t + 2 + lane] = a - b;
        }
    }
    return 1;
}

void analyse_pair(frame_buffers& buf, const analysis_params& params, const band_table&,
                  band_means& means) {
    const int n = params.fft_len;
    window_both(buf, n);
    const int next_pass = load_bit_reversed_pairs(buf, n);
    real_fft_pair_passes(buf.spectra, n, params.fft_order, next_pass, buf.path);
    walk_band_pair(buf.spectra, n, buf.bins, means);
}

#endif

} // namespace

loop_status run_frame_loop(const analysis_params& params, const band_table& bands,
                           frame_sources& sources, band_totals& totals, frame_counts& counts) {
    counts = frame_counts{};
    if (prime_sample_reader(*sources.reference) == read_status::error) {
        return loop_status::reference_read_error;
    }
    if (prime_sample_reader(*sources.processed) == read_status::error) {
        return loop_status::processed_read_error;
    }
    if (sources.flags != nullptr && prime_sample_reader(*sources.flags) == read_status::error) {
        return loop_status::flag_read_error;
    }

    static_assert(sizeof(frame_buffers) < 64 * 1024, "frame buffers live on the stack");
    frame_buffers buf{};
    prepare_buffers(buf, params, bands);
    const std::size_t len = params.frame_len;
    read_status got = read_items(*sources.reference, buf.ref_pcm, len);
    for (std::int32_t frame = 0; got == read_status::ok; ++frame) {
        got = read_items(*sources.processed, buf.proc_pcm, len);
        if (got == read_status::error) {
            return loop_status::processed_read_error;
        }
        if (got == read_status::end) {
            break;
        }
        counts.frames_read = frame + 1;
        if (sources.progress != nullptr) {
            char counter[FRAME_COUNTER_CAPACITY];
            const int len = format_frame_counter(counter, frame);
            std::fwrite(counter, 1, static_cast<std::size_t>(len), sources.progress);
        }
        bool active = true;
        if (sources.flags != nullptr) {
            std::int16_t flag = 0;
            const read_status flag_got = read_items(*sources.flags, &flag, 1);
            if (flag_got == read_status::error) {
                return loop_status::flag_read_error;
            }
            if (flag_got == read_status::end) {
                return loop_status::missing_flag;
            }
            active = flag != 0;
        }
        band_means means;
        means.bands_reached = 0;
        if (active) {
            analyse_pair(buf, params, bands, means);
            add_means(means, totals);
            ++counts.frames_analysed;
        }
        if (sources.observer != nullptr) {
            sources.observer->on_frame(sources.observer->context, frame, active, means);
        }
        got = read_items(*sources.reference, buf.ref_pcm, len);
    }
    return got == read_status::error ? loop_status::reference_read_error : loop_status::complete;
}
