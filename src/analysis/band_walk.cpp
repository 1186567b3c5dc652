#include "analysis/band_walk.h"

float floored_mean(float sum, int count) {
    const float mean = static_cast<float>(static_cast<double>(sum) / count);
    return mean < ENERGY_FLOOR ? ENERGY_FLOOR : mean;
}

void walk_bands(const float* ref_spectrum, const float* proc_spectrum, int n,
                const band_geometry& geometry, band_means& means) {
    for (int b = 0; b < geometry.bands_reached; ++b) {
        float ref_sum = 0.0f;
        float proc_sum = 0.0f;
        const int end = geometry.first_bin[b] + geometry.bin_count[b];
        for (int k = geometry.first_bin[b]; k < end; ++k) {
            const double ra = ref_spectrum[k];
            const double rb = ref_spectrum[n - k];
            const double pa = proc_spectrum[k];
            const double pb = proc_spectrum[n - k];
            ref_sum = static_cast<float>(static_cast<double>(ref_sum) + (ra * ra + rb * rb));
            proc_sum = static_cast<float>(static_cast<double>(proc_sum) + (pa * pa + pb * pb));
        }
        means.ref[b] = floored_mean(ref_sum, geometry.bin_count[b]);
        means.proc[b] = floored_mean(proc_sum, geometry.bin_count[b]);
    }
    means.bands_reached = geometry.bands_reached;
}
