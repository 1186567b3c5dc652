#include "analysis/frame_loop.h"

#include "analysis/frame_counter.h"

#ifdef LORVENK_LITERAL_FFT
#include "analysis/real_fft_literal.h"
#else
#include "analysis/band_walk_pair.h"
#include "analysis/pair_loader.h"
#include "analysis/real_fft_pair.h"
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

// Both frames of a pair are windowed into one interleaved buffer, gathered in bit-reversed
// order through the first steps of the transform and transformed side by side.
struct frame_buffers {
    std::int16_t ref_pcm[MAX_FFT_LEN];   // zero beyond frame_len
    std::int16_t proc_pcm[MAX_FFT_LEN];  // zero beyond frame_len
    pair_loader loader;
    alignas(32) float windowed[2 * MAX_FFT_LEN];
    alignas(32) float spectra[2 * MAX_FFT_LEN];
    band_bins bins;
    simd_path path;
};

void prepare_buffers(frame_buffers& buf, const analysis_params& params,
                     const band_table& bands) {
    prepare_pair_loader(params, buf.loader);
    find_band_bins(params, bands, buf.bins);
    buf.path = chosen_simd_path();
}

void analyse_pair(frame_buffers& buf, const analysis_params& params, const band_table&,
                  band_means& means) {
    const int n = params.fft_len;
    const int next_pass =
        load_windowed_pair(buf.loader, buf.ref_pcm, buf.proc_pcm, buf.windowed, buf.spectra);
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
            const int counter_len = format_frame_counter(counter, frame);
            std::fwrite(counter, 1, static_cast<std::size_t>(counter_len), sources.progress);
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
