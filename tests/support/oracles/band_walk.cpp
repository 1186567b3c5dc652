#include "oracles/band_walk.h"

namespace lorvenk::analysis {

void walk_bands(const float* ref_spectrum, const float* proc_spectrum, int n,
                const band_geometry& geometry, band_means& means) {
    for (int b = 0; b < geometry.bands_reached; ++b) {
        float ref_sum = 0.0f;
        float proc_sum = 0.0f;
        double ref_power = 0.0;
        double proc_power = 0.0;
        const int end = geometry.first_bin[b] + geometry.bin_count[b];
        for (int k = geometry.first_bin[b]; k < end; ++k) {
            const double ra = ref_spectrum[k];
            const double rb = ref_spectrum[n - k];
            const double pa = proc_spectrum[k];
            const double pb = proc_spectrum[n - k];
            const double ref_energy = ra * ra + rb * rb;
            const double proc_energy = pa * pa + pb * pb;
            ref_sum = static_cast<float>(static_cast<double>(ref_sum) + ref_energy);
            proc_sum = static_cast<float>(static_cast<double>(proc_sum) + proc_energy);
            ref_power += ref_energy;
            proc_power += proc_energy;
        }
        means.ref[b] = floored_mean(ref_sum, geometry.bin_count[b]);
        means.proc[b] = floored_mean(proc_sum, geometry.bin_count[b]);
        means.ref_power[b] = parseval_power(ref_power, ref_spectrum[n / 2], n,
                                            geometry.first_bin[b], geometry.bin_count[b]);
        means.proc_power[b] = parseval_power(proc_power, proc_spectrum[n / 2], n,
                                             geometry.first_bin[b], geometry.bin_count[b]);
    }
    means.bands_reached = geometry.bands_reached;
}

} // namespace lorvenk::analysis
