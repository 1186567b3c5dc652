#include "delay/plain_refinement.h"

#include <cmath>

namespace {

// sum(ref[n] * proc[n + lag]) over the pairs both signals hold.
template <typename Sample>
double plain_sum(const Sample* ref, std::size_t ref_count, const Sample* proc,
                 std::size_t proc_count, std::int64_t lag) {
    const auto rn = static_cast<std::int64_t>(ref_count);
    const auto pn = static_cast<std::int64_t>(proc_count);
    const std::int64_t first = lag < 0 ? -lag : 0;
    const std::int64_t end = pn - lag < rn ? pn - lag : rn;
    // Four independent sums in a fixed order: the result does not depend on the compiler.
    double a[4] = {0.0, 0.0, 0.0, 0.0};
    std::int64_t n = first;
    for (; n + 4 <= end; n += 4) {
        for (int j = 0; j < 4; ++j) {
            a[j] += static_cast<double>(ref[n + j]) * static_cast<double>(proc[n + j + lag]);
        }
    }
    for (; n < end; ++n) {
        a[0] += static_cast<double>(ref[n]) * static_cast<double>(proc[n + lag]);
    }
    return (a[0] + a[1]) + (a[2] + a[3]);
}

template <typename Sample>
plain_top refine(const Sample* ref, std::size_t ref_count, const Sample* proc,
                 std::size_t proc_count, std::int64_t centre, std::int32_t reach) {
    plain_top top{static_cast<std::int32_t>(centre), false};
    double best = -1.0;
    for (std::int64_t l = centre - reach; l <= centre + reach; ++l) {
        const double h = std::fabs(plain_sum(ref, ref_count, proc, proc_count, l));
        if (h > best) {
            best = h;
            top.lag = static_cast<std::int32_t>(l);
        }
    }
    top.on_edge = reach > 0 && (top.lag == centre - reach || top.lag == centre + reach);
    return top;
}

}  // namespace

plain_top refine_plain(const std::int16_t* ref, std::size_t ref_count, const std::int16_t* proc,
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach) {
    return refine(ref, ref_count, proc, proc_count, centre, reach);
}

plain_top refine_plain(const float* ref, std::size_t ref_count, const float* proc,
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach) {
    return refine(ref, ref_count, proc, proc_count, centre, reach);
}
