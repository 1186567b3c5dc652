#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lorvenk::delay {

// Sums of squares over consecutive parts of a signal: the total says whether the signal is
// silent, the parts say where it is loud. Summing part by part keeps a float total true to
// the quiet stretches of a long signal.
constexpr std::size_t ENERGY_PART = 4096;

struct part_energy {
    std::vector<float> parts; // parts[j] covers samples j * ENERGY_PART onward
    float total;
};

void measure_part_energy(const std::int16_t* x, std::size_t count, part_energy& out);
void measure_part_energy(const float* x, std::size_t count, part_energy& out);

} // namespace lorvenk::delay
