#include "oracles/real_fft_pair_whole.h"

#include "analysis/fft_stages.h"
#include "analysis/real_fft_pair.h"

using namespace lorvenk::analysis;

namespace lorvenk::analysis {

void real_fft_pair(float* xy, std::int16_t n, std::int16_t m, simd_path path) {
    for_each_reversed_pair(n, [xy](int i, int j) {
        for (int lane = 0; lane < 2; ++lane) {
            const float v = xy[2 * i + lane];
            xy[2 * i + lane] = xy[2 * j + lane];
            xy[2 * j + lane] = v;
        }
    });
    for (int i = 0; i < 2 * n; i += 4) {
        for (int lane = 0; lane < 2; ++lane) {
            const float a = xy[i + lane];
            const float b = xy[i + 2 + lane];
            xy[i + lane] = a + b;
            xy[i + 2 + lane] = a - b;
        }
    }
    if (m >= 2) {
        real_fft_pair_passes(xy, n, m, 1, path);
    }
}

} // namespace lorvenk::analysis
