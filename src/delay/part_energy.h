#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sums of squares over consecutive parts of a signal: the total says whether the signal is
// silent, the parts say where it is loud. Summing part by part keeps a float total true to
// the quiet stretches of a long signal.
constexpr std::size_t ENERGY_PART = 4096;

struct part_energy {
    std::vector<float> parts;  // parts[j] covers samples j * ENERGY_PART onward
    float total;
};

void measure_part_energy(const std::int16_t* x, std::size_t count, part_energy& out);
void measure_part_energy(const float* x, std::size_t count, part_energy& out);

// The energy of samples `start` to `start + ENERGY_PART` (zero outside the signal), each part
// that the span overlaps counted by the share it overlaps.
float span_energy(const part_energy& energy, std::int64_t start);
