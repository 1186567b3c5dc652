#include "analysis/frame_analysis.h"

#include "analysis/band_walk_pair.h"
#ifdef LORVENK_LITERAL_FFT
#include "analysis/real_fft_literal.h"
#else
#include "analysis/real_fft_pair.h"
#endif

namespace lorvenk::analysis {

#ifdef LORVENK_LITERAL_FFT

namespace {

template <typename sample>
void window_frame(const sample* frame, const analysis_params& params, float* out) {
    for (int n = 0; n < params.frame_len; ++n) {
        // The product is formed in double and rounded to float once.
        out[n] = static_cast<float>(static_cast<double>(frame[n]) * params.window[n]);
    }
    // The buffer still holds the previous pair's spectrum, so the tail has to be cleared each
    // time.
    for (int n = params.frame_len; n < params.fft_len; ++n) {
        out[n] = 0.0f;
    }
}

} // namespace

void prepare_frame_analysis(const analysis_params&, frame_analysis& analysis) {
    analysis = frame_analysis{};
}

namespace {

template <typename sample>
void analyse_any_pair(frame_analysis& analysis, const analysis_params& params,
                      const sample* ref_frame, const sample* proc_frame, band_means& means) {
    window_frame(ref_frame, params, analysis.ref_spectrum);
    window_frame(proc_frame, params, analysis.proc_spectrum);
    const auto n = static_cast<std::int16_t>(params.fft_len);
    const auto m = static_cast<std::int16_t>(params.fft_order);
    real_fft_literal(analysis.ref_spectrum, n, m);
    real_fft_literal(analysis.proc_spectrum, n, m);
    for (int k = 0; k < params.fft_len; ++k) {
        // Slot 3 of the two spectra goes to 6 and 7.
        analysis.spectra[2 * k] = analysis.ref_spectrum[k];
        analysis.spectra[2 * k + 1] = analysis.proc_spectrum[k];
    }
    walk_band_pair(analysis.spectra, params.fft_len, params.geometry, means);
}

} // namespace

#else

void prepare_frame_analysis(const analysis_params& params, frame_analysis& analysis) {
    // The loader is built from these parameters, so analysing with different ones needs a new
    // preparation.
    prepare_pair_loader(params, analysis.loader);
    analysis.path = chosen_simd_path();
}

namespace {

template <typename sample>
void analyse_any_pair(frame_analysis& analysis, const analysis_params& params,
                      const sample* ref_frame, const sample* proc_frame, band_means& means) {
    const int n = params.fft_len;
    const int next_pass = load_windowed_pair(analysis.loader, ref_frame, proc_frame,
                                             analysis.windowed, analysis.spectra);
    // Loading has already done the first steps of the transform; the passes must resume at the one
    // it returned, or work would be repeated or skipped.
    real_fft_pair_passes(analysis.spectra, n, params.fft_order, next_pass, analysis.path);
    walk_band_pair(analysis.spectra, n, params.geometry, means);
}

} // namespace

#endif

// Both sample types take the same path; a 16-bit sample is windowed as its exact float.
void analyse_frame_pair(frame_analysis& analysis, const analysis_params& params,
                        const float* ref_frame, const float* proc_frame, band_means& means) {
    analyse_any_pair(analysis, params, ref_frame, proc_frame, means);
}

void analyse_frame_pair(frame_analysis& analysis, const analysis_params& params,
                        const std::int16_t* ref_frame, const std::int16_t* proc_frame,
                        band_means& means) {
    analyse_any_pair(analysis, params, ref_frame, proc_frame, means);
}

} // namespace lorvenk::analysis
