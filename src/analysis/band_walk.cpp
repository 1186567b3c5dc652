#include "analysis/band_walk.h"

namespace {

float floored_mean(float sum, int count) {
    const float mean = static_cast<float>(static_cast<double>(sum) / count);
    return mean < ENERGY_FLOOR ? ENERGY_FLOOR : mean;
}

bool walk_continues(int next_band, int k, int n, const band_table& bands) {
    return next_band < BAND_SLOTS && k < n - k && bands.edges[next_band] != 0.0f;
}

} // namespace

void walk_bands(const float* ref_spectrum, const float* proc_spectrum,
                const analysis_params& params, const band_table& bands, band_means& means) {
    const int n = params.fft_len;
    int k = 1;
    float f = params.bin_width;
    int b = 0;
    do {
        float ref_sum = 0.0f;
        float proc_sum = 0.0f;
        int count = 0;
        const float edge = bands.edges[b];
        while (f <= edge) {
            const double ra = ref_spectrum[k];
            const double rb = ref_spectrum[n - k];
            const double pa = proc_spectrum[k];
            const double pb = proc_spectrum[n - k];
            ref_sum = static_cast<float>(static_cast<double>(ref_sum) + (ra * ra + rb * rb));
            proc_sum = static_cast<float>(static_cast<double>(proc_sum) + (pa * pa + pb * pb));
            ++count;
            ++k;
            f = f + params.bin_width;
        }
        means.ref[b] = floored_mean(ref_sum, count);
        means.proc[b] = floored_mean(proc_sum, count);
        ++b;
    } while (walk_continues(b, k, n, bands));
    means.bands_reached = b;
}

setup_fault find_empty_band(const analysis_params& params, const band_table& bands) {
    const int n = params.fft_len;
    int k = 1;
    float f = params.bin_width;
    int b = 0;
    do {
        const int first_bin = k;
        while (f <= bands.edges[b]) {
            ++k;
            f = f + params.bin_width;
        }
        if (k == first_bin) {
            return {setup_status::empty_band, b == 0 ? 0.0f : bands.edges[b - 1], bands.edges[b]};
        }
        ++b;
    } while (walk_continues(b, k, n, bands));
    return {setup_status::ok, 0.0f, 0.0f};
}

int reached_band_count(const analysis_params& params, const band_table& bands) {
    const int n = params.fft_len;
    int k = 1;
    float f = params.bin_width;
    int b = 0;
    do {
        while (f <= bands.edges[b]) {
            ++k;
            f = f + params.bin_width;
        }
        ++b;
    } while (walk_continues(b, k, n, bands));
    return b;
}
