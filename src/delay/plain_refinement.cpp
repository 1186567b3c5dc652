#include "delay/plain_refinement.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "delay/kiss_plan.h"
#include "delay/phat_weighting.h"
#include "delay/shared_work.h"

namespace lorvenk::delay {

namespace {

// The reference is taken a block at a time, against the stretch of the processed signal
// that every lag of the span reaches from it: the block's correlations add up to the one of
// the whole signals at every lag of the span, and the work stays a few transforms per block.
constexpr std::size_t BLOCK = 4096;

// Blocks' spectra held for each helper thread until they are added.
constexpr std::size_t SLOTS_PER_HELPER = 4;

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
                 std::size_t proc_count, std::int64_t centre, std::int32_t reach, int threads) {
    plain_top top{static_cast<std::int32_t>(centre), false, 0.0};
    const auto span = static_cast<std::size_t>(2 * reach);
    // x[n] = ref[s + n] for n < BLOCK; y[m] = proc[s + centre - reach + m] for
    // m < BLOCK + span: sum x[n] * y[n + k] is the block's part of lag centre - reach + k, and
    // no index wraps round the transform.
    const std::size_t size = fast_real_size(BLOCK + span);
    const std::size_t bins = size / 2 + 1;
    kiss_plan inverse;
    if (!make_kiss_plan(inverse, size, true)) {
        return top;
    }
    std::vector<float> x(size, 0.0f);
    std::vector<kiss_fft_cpx> sum(bins, kiss_fft_cpx{0.0f, 0.0f});
    const std::int64_t first = centre - reach;
    const std::size_t blocks = (ref_count + BLOCK - 1) / BLOCK;
    // The spectra of block b, from the reference's samples at b * BLOCK on: false for a
    // silent block, whose part of every lag is 0 (the sum stays as it is, bit for bit).
    const auto transform_block = [&](std::size_t b, kiss_plan& plan, std::vector<float>& bx,
                                     std::vector<float>& by, kiss_fft_cpx* xs, kiss_fft_cpx* ys) {
        const auto start = static_cast<std::int64_t>(b * BLOCK);
        bool quiet = true;
        for (std::size_t n = 0; n < BLOCK; ++n) {
            bx[n] = sample_at(ref, ref_count, start + static_cast<std::int64_t>(n));
            quiet = quiet && bx[n] == 0.0f;
        }
        if (quiet) {
            return false;
        }
        for (std::size_t m = 0; m < BLOCK + span; ++m) {
            by[m] = sample_at(proc, proc_count, start + first + static_cast<std::int64_t>(m));
        }
        kiss_fftr(plan.cfg, bx.data(), xs);
        kiss_fftr(plan.cfg, by.data(), ys);
        return true;
    };
    // The helpers transform the blocks into a ring of slots, and this thread adds them to the
    // sum in the blocks' order, as one thread would: a slot is filled again once its block
    // is added.
    const std::size_t helpers =
        std::min(blocks, threads > 1 ? static_cast<std::size_t>(threads - 1) : 0);
    const std::size_t slots = std::max<std::size_t>(1, SLOTS_PER_HELPER * helpers);
    std::vector<kiss_fft_cpx> xs(slots * bins);
    std::vector<kiss_fft_cpx> ys(slots * bins);
    std::vector<char> loud(slots, 0);
    std::vector<std::atomic<std::size_t>> filled(slots); // the block in it, plus 1
    std::atomic<std::size_t> added{0};
    std::atomic<bool> planned{true};
    const std::size_t buffers = std::max<std::size_t>(1, helpers);
    std::vector<std::vector<float>> block_x(buffers, std::vector<float>(size, 0.0f));
    std::vector<std::vector<float>> block_y(buffers, std::vector<float>(size, 0.0f));
    std::vector<kiss_plan> forward(buffers);
    const auto fill = [&](std::size_t b, int worker) {
        const auto w = static_cast<std::size_t>(worker);
        for (std::size_t a = added.load(); a + slots <= b; a = added.load()) {
            added.wait(a);
        }
        const std::size_t slot = b % slots;
        kiss_plan& plan = forward[w];
        if (planned && plan.cfg == nullptr && !make_kiss_plan(plan, size, false)) {
            planned = false;
        }
        loud[slot] = planned && transform_block(b, plan, block_x[w], block_y[w],
                                                xs.data() + slot * bins, ys.data() + slot * bins)
                         ? 1
                         : 0;
        filled[slot].store(b + 1);
        filled[slot].notify_one();
    };
    const auto add_in_order = [&]() {
        for (std::size_t b = 0; b < blocks; ++b) {
            const std::size_t slot = b % slots;
            for (std::size_t f = filled[slot].load(); f != b + 1; f = filled[slot].load()) {
                filled[slot].wait(f);
            }
            if (loud[slot] != 0) {
                add_cross_spectrum(xs.data() + slot * bins, ys.data() + slot * bins, sum.data(),
                                   bins);
            }
            added.store(b + 1);
            added.notify_all();
        }
    };
    if (helpers == 0 || !share_work_beside(blocks, static_cast<int>(helpers), fill, add_in_order)) {
        if (!make_kiss_plan(forward[0], size, false)) {
            return top;
        }
        for (std::size_t b = 0; b < blocks; ++b) {
            if (transform_block(b, forward[0], block_x[0], block_y[0], xs.data(), ys.data())) {
                add_cross_spectrum(xs.data(), ys.data(), sum.data(), bins);
            }
        }
    }
    if (!planned) {
        return top;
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
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach,
                       int threads) {
    return refine(ref, ref_count, proc, proc_count, centre, reach, threads);
}

plain_top refine_plain(const float* ref, std::size_t ref_count, const float* proc,
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach,
                       int threads) {
    return refine(ref, ref_count, proc, proc_count, centre, reach, threads);
}

} // namespace lorvenk::delay
