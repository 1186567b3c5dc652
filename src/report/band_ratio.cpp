/*
 * Derives the number of listed bands and one band's ratio, gain and change from summed energies.
 */
#include "report/band_ratio.h"

#include <cmath>

int listed_band_count(const band_totals& totals) {
    int count = 0;
    while (count < BAND_SLOTS && totals.ref_energy[count] != 0.0f) {
        ++count;
    }
    return count;
}

// `band` should be below listed_band_count, as the ratio divides by the reference total.
band_ratio ratio_of_band(const band_totals& totals, const band_table& bands, int band) {
    band_ratio r{};
    r.band = band;
    r.lower_hz = band == 0 ? 0.0f : bands.edges[band - 1];
    r.upper_hz = bands.edges[band];
    r.ratio = totals.proc_energy[band] / totals.ref_energy[band];
    // A ratio of 0 gives -50 dB.
    r.gain_db = 10.0 * std::log10(static_cast<double>(r.ratio) + RATIO_BIAS);
    r.change_percent = (static_cast<double>(r.ratio) - 1.0) * 100.0;
    return r;
}
