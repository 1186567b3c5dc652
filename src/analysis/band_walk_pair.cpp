#include "analysis/band_walk_pair.h"

#include "analysis/pair_lanes.h"

namespace lorvenk::analysis {

namespace {

#if defined(__SSE2__)
using lane_sums = __m128;
using lane_power = __m128d;

lane_sums zero_sums() {
    return _mm_setzero_ps();
}
lane_power zero_power() {
    return _mm_setzero_pd();
}

void store_means(lane_sums sums, lane_power power, int count, int b, band_means& means) {
    float both[4];
    _mm_storeu_ps(both, sums);
    double both_power[2];
    _mm_storeu_pd(both_power, power);
    means.ref[b] = floored_mean(both[0], count);
    means.proc[b] = floored_mean(both[1], count);
    means.ref_power[b] = both_power[0];
    means.proc_power[b] = both_power[1];
}
#else
lane_sums zero_sums() {
    return lane_sums{{0.0f, 0.0f}};
}
lane_power zero_power() {
    return lane_power{{0.0, 0.0}};
}

void store_means(lane_sums sums, lane_power power, int count, int b, band_means& means) {
    means.ref[b] = floored_mean(sums.v[0], count);
    means.proc[b] = floored_mean(sums.v[1], count);
    means.ref_power[b] = power.v[0];
    means.proc_power[b] = power.v[1];
}
#endif

constexpr int BANDS_SIDE_BY_SIDE = 4;

} // namespace

// The geometry must hold no band with a count of 0, which setup_analysis refuses: its mean would
// be 0 / 0.
void walk_band_pair(const float* xy, int n, const band_geometry& geometry, band_means& means) {
    for (int g = 0; g < geometry.bands_reached; g += BANDS_SIDE_BY_SIDE) {
        int first[BANDS_SIDE_BY_SIDE] = {};
        int count[BANDS_SIDE_BY_SIDE] = {};
        int longest = 0;
        // A last group may be partly filled: with six bands the second group has two, and its
        // spare places keep count 0 and take no step.
        for (int s = 0; s < BANDS_SIDE_BY_SIDE && g + s < geometry.bands_reached; ++s) {
            first[s] = geometry.first_bin[g + s];
            count[s] = geometry.bin_count[g + s];
            longest = count[s] > longest ? count[s] : longest;
        }
        lane_sums sums[BANDS_SIDE_BY_SIDE] = {zero_sums(), zero_sums(), zero_sums(), zero_sums()};
        lane_power power[BANDS_SIDE_BY_SIDE] = {zero_power(), zero_power(), zero_power(),
                                                zero_power()};
        for (int t = 0; t < longest; ++t) {
            for (int s = 0; s < BANDS_SIDE_BY_SIDE; ++s) {
                if (t < count[s]) {
                    sums[s] = pair_band_step(sums[s], power[s], xy, first[s] + t, n);
                }
            }
        }
        for (int s = 0; s < BANDS_SIDE_BY_SIDE && g + s < geometry.bands_reached; ++s) {
            store_means(sums[s], power[s], count[s], g + s, means);
        }
    }
    // The means are already stored, so this changes the powers alone. Bin n/2 sits at xy[n] for
    // the reference and xy[n + 1] for the processed signal.
    for (int b = 0; b < geometry.bands_reached; ++b) {
        const int first = geometry.first_bin[b];
        const int count = geometry.bin_count[b];
        means.ref_power[b] = parseval_power(means.ref_power[b], xy[n], n, first, count);
        means.proc_power[b] = parseval_power(means.proc_power[b], xy[n + 1], n, first, count);
    }
    means.bands_reached = geometry.bands_reached;
}

} // namespace lorvenk::analysis
