#include "oracles/real_fft.h"

#include "analysis/fft_stages.h"
#include "analysis/twiddle_table.h"

using namespace lorvenk::analysis;

namespace lorvenk::analysis {

void real_fft(float* x, std::int16_t n, std::int16_t m) {
    const twiddle_table& table = twiddles();
    transform_one_signal(x, n, m, [x, &table](int i, int quarter, int half, int span) {
        const float* cos_of = table.cos_of + quarter;
        const float* sin_of = table.sin_of + quarter;
        block_head(x, i, quarter, half);
        for (int j = 1; j < quarter; ++j) {
            rotate_butterfly(x, i + j, i - j + half, i + j + half, i - j + span, cos_of[j],
                             sin_of[j]);
        }
    });
}

} // namespace lorvenk::analysis
