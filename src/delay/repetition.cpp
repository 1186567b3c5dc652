#include "delay/repetition.h"

#include <cmath>

namespace lorvenk::delay {

namespace {

// Lags whose overlap keeps less than this share of the product of both energies are no
// rivals: the normalisation would lift their chance matches.
constexpr double LEAST_OVERLAP_SHARE = 0.25;

// The energies of ref[first, end) and proc[first + lag, end + lag) at one lag.
struct overlap {
    double ref;
    double proc;
};

overlap overlap_at(std::int64_t lag, const std::vector<float>& ref_energy,
                   const std::vector<float>& proc_energy) {
    const auto rn = static_cast<std::int64_t>(ref_energy.size()) - 1;
    const auto pn = static_cast<std::int64_t>(proc_energy.size()) - 1;
    const std::int64_t first = lag < 0 ? -lag : 0;
    const std::int64_t end = pn - lag < rn ? pn - lag : rn;
    if (end <= first) {
        return {0.0, 0.0};
    }
    return {static_cast<double>(ref_energy[end]) - static_cast<double>(ref_energy[first]),
            static_cast<double>(proc_energy[end + lag]) -
                static_cast<double>(proc_energy[first + lag])};
}

double normalised(const float* corr, std::size_t size, std::int32_t lag, const overlap& o) {
    const std::int64_t index = lag < 0 ? static_cast<std::int64_t>(size) + lag : lag;
    const double product = o.ref * o.proc;
    // The inverse transform leaves the correlation `size` times too large.
    return product > 0.0 ? std::fabs(static_cast<double>(corr[index])) /
                               (static_cast<double>(size) * std::sqrt(product))
                         : 0.0;
}

} // namespace

void running_energy(const float* x, std::size_t count, std::vector<float>& energy) {
    energy.assign(count + 1, 0.0f);
    for (std::size_t i = 0; i < count; ++i) {
        const double v = static_cast<double>(x[i]);
        energy[i + 1] = static_cast<float>(static_cast<double>(energy[i]) + v * v);
    }
}

repetition_found repetition_share(const float* corr, std::size_t size, std::int32_t lowest,
                                  std::int32_t highest, std::int32_t lag, std::int32_t guard,
                                  const std::vector<float>& ref_energy,
                                  const std::vector<float>& proc_energy) {
    const double whole =
        static_cast<double>(ref_energy.back()) * static_cast<double>(proc_energy.back());
    double at_lag = 0.0;
    double rival = 0.0;
    for (std::int32_t l = lowest; l <= highest; ++l) {
        if (l >= lag - guard && l <= lag + guard) {
            // The plain correlation may top a little off the weighted one's peak.
            const double h = normalised(corr, size, l, overlap_at(l, ref_energy, proc_energy));
            at_lag = h > at_lag ? h : at_lag;
            continue;
        }
        const overlap o = overlap_at(l, ref_energy, proc_energy);
        if (o.ref * o.proc < LEAST_OVERLAP_SHARE * whole) {
            continue;
        }
        const double h = normalised(corr, size, l, o);
        if (h > rival) {
            rival = h;
        }
    }
    return {static_cast<float>(at_lag), at_lag > 0.0 ? static_cast<float>(rival / at_lag) : 1.0f};
}

} // namespace lorvenk::delay
