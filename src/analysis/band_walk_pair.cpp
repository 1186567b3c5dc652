#include "analysis/band_walk_pair.h"

#include "analysis/pair_lanes.h"

namespace {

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

void walk_band_pair(const float* xy, int n, const band_geometry& geometry, band_means& means) {
    for (int g = 0; g < geometry.bands_reached; g += BANDS_SIDE_BY_SIDE) {
        int first[BANDS_SIDE_BY_SIDE] = {};
        int count[BANDS_SIDE_BY_SIDE] = {};
        int longest = 0;
        for (int s = 0; s < BANDS_SIDE_BY_SIDE && g + s < geometry.bands_reached; ++s) {
            first[s] = geometry.first_bin[g + s];
            count[s] = geometry.bin_count[g + s];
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
        for (int s = 0; s < BANDS_SIDE_BY_SIDE && g + s < geometry.bands_reached; ++s) {
            store_means(sums[s], count[s], g + s, means);
        }
    }
    means.bands_reached = geometry.bands_reached;
}
