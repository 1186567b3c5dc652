#pragma once

#include <cstddef>

#include <kiss_fftr.h>

namespace lorvenk::delay {

// One owner for a KISS FFT real-transform set-up, forward or inverse.
struct kiss_plan {
    kiss_fftr_cfg cfg = nullptr;
    std::size_t size = 0;

    kiss_plan() = default;
    kiss_plan(const kiss_plan&) = delete;
    kiss_plan& operator=(const kiss_plan&) = delete;
    ~kiss_plan();
};

// Sets `plan` up for `size` points (even); false when memory is short.
bool make_kiss_plan(kiss_plan& plan, std::size_t size, bool inverse);

// The smallest even size at least `count` whose only factors are 2, 3 and 5, as KISS FFT
// chooses it; `count` at most INT_MAX - 1, as for make_kiss_plan.
std::size_t fast_real_size(std::size_t count);

} // namespace lorvenk::delay
