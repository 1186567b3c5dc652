#include "delay/part_energy.h"

namespace lorvenk::delay {

namespace {

// Independent accumulators, so that the sum does not wait on each addition; the order of
// the additions is fixed, and so is the result.
constexpr std::size_t LANES = 8;

template <typename Sample> float part_sum(const Sample* x, std::size_t count) {
    float lanes[LANES] = {};
    std::size_t i = 0;
    for (; i + LANES <= count; i += LANES) {
        for (std::size_t j = 0; j < LANES; ++j) {
            const double v = static_cast<double>(x[i + j]);
            lanes[j] = static_cast<float>(static_cast<double>(lanes[j]) + v * v);
        }
    }
    for (; i < count; ++i) {
        const double v = static_cast<double>(x[i]);
        lanes[0] = static_cast<float>(static_cast<double>(lanes[0]) + v * v);
    }
    float sum = 0.0f;
    for (float lane : lanes) {
        sum = static_cast<float>(static_cast<double>(sum) + static_cast<double>(lane));
    }
    return sum;
}

template <typename Sample> void measure(const Sample* x, std::size_t count, part_energy& out) {
    out.parts.assign((count + ENERGY_PART - 1) / ENERGY_PART, 0.0f);
    out.total = 0.0f;
    for (std::size_t j = 0; j < out.parts.size(); ++j) {
        const std::size_t start = j * ENERGY_PART;
        const std::size_t len = count - start < ENERGY_PART ? count - start : ENERGY_PART;
        out.parts[j] = part_sum(x + start, len);
        out.total =
            static_cast<float>(static_cast<double>(out.total) + static_cast<double>(out.parts[j]));
    }
}

} // namespace

void measure_part_energy(const std::int16_t* x, std::size_t count, part_energy& out) {
    measure(x, count, out);
}

void measure_part_energy(const float* x, std::size_t count, part_energy& out) {
    measure(x, count, out);
}

} // namespace lorvenk::delay
