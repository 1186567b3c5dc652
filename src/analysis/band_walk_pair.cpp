#include "analysis/band_walk_pair.h"

#include "analysis/pair_lanes.h"

namespace {

float floored_mean(float sum, int count) {
    const float mean = static_cast<float>(static_cast<double>(sum) / count);
    return mean < ENERGY_FLOOR ? ENERGY_FLOOR : mean;
}

#if defined(__SSE2__)
using lane_sums = __m128;

lane_sums zero_sums() { return _mm_setzero_ps(); }

void store_means(lane_sums sums, int count, int b, band_means& means) {
    float both[4];
    _mm_storeu_ps(both, sums);
    means.ref[b] = floored_mean(both[0], count);
    means.proc[b] = floored_mean(both[1], count);
}
#else
lane_sums zero_sums() { return lane_sums{{0.0f, 0.0f}}; }

void store_means(lane_sums sums, int count, int b, band_means& means) {
    means.ref[b] = floored_mean(sums.v[0], count);
    means.proc[b] = floored_mean(sums.v[1], count);
}
#endif

constexpr int BANDS_SIDE_BY_SIDE = 4;

} // namespace

void find_band_bins(const analysis_params& params, const band_table& bands, band_bins& bins) {
    const int n = params.fft_len;
    int k = 1;
    float f = params.bin_width;
    int b = 0;
    do {
        bins.first[b] = k;
        while (f <= bands.edges[b]) {
            ++k;
            f = f + params.bin_width;
        }
        bins.count[b] = k - bins.first[b];
        ++b;
    } while (b < BAND_SLOTS && k < n - k && bands.edges[b] != 0.0f);
    bins.bands_reached = b;
}

void walk_band_pair(const float* xy, int n, const band_bins& bins, band_means& means) {
    for (int g = 0; g < bins.bands_reached; g += BANDS_SIDE_BY_SIDE) {
        int first[BANDS_SIDE_BY_SIDE] = {};
        int count[BANDS_SIDE_BY_SIDE] = {};
        int longest = 0;
        for (int s = 0; s < BANDS_SIDE_BY_SIDE && g + s < bins.bands_reached; ++s) {
            first[s] = bins.first[g + s];
            count[s] = bins.count[g + s];
            longest = count[s] > longest ? count[s] : longest;
        }
        lane_sums sums[BANDS_SIDE_BY_SIDE] = {zero_sums(), zero_sums(), zero_sums(), zero_sums()};
        for (int t = 0; t < longest; ++t) {
            for (int s = 0; s < BANDS_SIDE_BY_SIDE; ++s) {
                if (t < count[s]) {
                    sums[s] = pair_band_step(sums[s], xy, first[s] + t, n);
                }
            }
        }
        for (int s = 0; s < BANDS_SIDE_BY_SIDE && g + s < bins.bands_reached; ++s) {
            store_means(sums[s], count[s], g + s, means);
        }
    }
    means.bands_reached = bins.bands_reached;
}
