#include "band_walk_literal.h"

namespace lorvenk::analysis {

namespace {

float floored(float sum, int count) {
    const float mean = static_cast<float>(static_cast<double>(sum) / count);
    return mean < ENERGY_FLOOR ? ENERGY_FLOOR : mean;
}

} // namespace

void walk_bands_literal(const float* ref_spectrum, const float* proc_spectrum,
                        const analysis_params& params, const band_table& bands, band_means& means) {
    const int n = params.fft_len;
    int k = 1;
    float f = params.bin_width;
    int b = 0;
    do {
        float ref_sum = 0.0f;
        float proc_sum = 0.0f;
        int count = 0;
        while (f <= bands.edges[b]) {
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
        means.ref[b] = floored(ref_sum, count);
        means.proc[b] = floored(proc_sum, count);
        ++b;
    } while (b < BAND_SLOTS && k < n - k && bands.edges[b] != 0.0f);
    means.bands_reached = b;
}

} // namespace lorvenk::analysis
