#include "delay/plain_refinement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "delay/kiss_plan.h"
#include "delay/phat_weighting.h"

namespace lorvenk::delay {

namespace {

// The reference is taken a block at a time, against the stretch of the processed signal
// that every lag of the span reaches from it: the block's correlations add up to the one of
// the whole signals at every lag of the span, and the work stays a few transforms per block.
constexpr std::size_t BLOCK = 4096;

// Where the parabola through (-1, left), (0, middle), (1, right) tops, for a middle no lower
// than either side.
double parabola_vertex(double left, double middle, double right) {
    const double bend = left - 2.0 * middle + right;
    if (!(bend < 0.0)) {
        return 0.0;
    }
    const double at = 0.5 * (left - right) / bend;
    return std::clamp(at, -0.5, 0.5);
}

template <typename Sample> float sample_at(const Sample* x, std::size_t count, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= count) {
        return 0.0f;
    }
    return static_cast<float>(x[index]);
}

template <typename Sample>
plain_top refine(const Sample* ref, std::size_t ref_count, const Sample* proc,
                 std::size_t proc_count, std::int64_t centre, std::int32_t reach) {
    plain_top top{static_cast<std::int32_t>(centre), false, 0.0};
    const auto span = static_cast<std::size_t>(2 * reach);
    // x[n] = ref[s + n] for n < BLOCK; y[m] = proc[s + centre - reach + m] for
    // m < BLOCK + span: sum x[n] * y[n + k] is the block's part of lag centre - reach + k, and
    // no index wraps round the transform.
    const std::size_t size = fast_real_size(BLOCK + span);
    const std::size_t bins = size / 2 + 1;
    kiss_plan forward;
    kiss_plan inverse;
    if (!make_kiss_plan(forward, size, false) || !make_kiss_plan(inverse, size, true)) {
        return top;
    }
    std::vector<float> x(size, 0.0f);
    std::vector<float> y(size, 0.0f);
    std::vector<kiss_fft_cpx> xs(bins);
    std::vector<kiss_fft_cpx> ys(bins);
    std::vector<kiss_fft_cpx> sum(bins, kiss_fft_cpx{0.0f, 0.0f});
    const std::int64_t first = centre - reach;
    for (std::size_t s = 0; s < ref_count; s += BLOCK) {
        const auto start = static_cast<std::int64_t>(s);
        bool silent = true;
        for (std::size_t n = 0; n < BLOCK; ++n) {
            x[n] = sample_at(ref, ref_count, start + static_cast<std::int64_t>(n));
            silent = silent && x[n] == 0.0f;
        }
        if (silent) {
            continue; // its part of every lag is 0: the sum stays as it is, bit for bit
        }
        for (std::size_t m = 0; m < BLOCK + span; ++m) {
            y[m] = sample_at(proc, proc_count, start + first + static_cast<std::int64_t>(m));
        }
        kiss_fftr(forward.cfg, x.data(), xs.data());
        kiss_fftr(forward.cfg, y.data(), ys.data());
        add_cross_spectrum(xs.data(), ys.data(), sum.data(), bins);
    }
    kiss_fftri(inverse.cfg, sum.data(), x.data());
    float best = -1.0f;
    std::size_t best_k = 0;
    for (std::size_t k = 0; k <= span; ++k) {
        const float h = std::fabs(x[k]);
        if (h > best) {
            best = h;
            best_k = k;
            top.lag = static_cast<std::int32_t>(first + static_cast<std::int64_t>(k));
        }
    }
    top.on_edge = reach > 0 && (top.lag == centre - reach || top.lag == centre + reach);
    if (best_k > 0 && best_k < span) {
        top.fraction = parabola_vertex(std::fabs(static_cast<double>(x[best_k - 1])),
                                       static_cast<double>(best),
                                       std::fabs(static_cast<double>(x[best_k + 1])));
    }
    return top;
}

} // namespace

plain_top refine_plain(const std::int16_t* ref, std::size_t ref_count, const std::int16_t* proc,
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach) {
    return refine(ref, ref_count, proc, proc_count, centre, reach);
}

plain_top refine_plain(const float* ref, std::size_t ref_count, const float* proc,
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach) {
    return refine(ref, ref_count, proc, proc_count, centre, reach);
}

} // namespace lorvenk::delay
