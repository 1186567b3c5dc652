#include "delay/kiss_plan.h"

namespace lorvenk::delay {

kiss_plan::~kiss_plan() {
    if (cfg != nullptr) {
        kiss_fftr_free(cfg);
    }
}

bool make_kiss_plan(kiss_plan& plan, std::size_t size, bool inverse) {
    plan.cfg = kiss_fftr_alloc(static_cast<int>(size), inverse ? 1 : 0, nullptr, nullptr);
    plan.size = plan.cfg != nullptr ? size : 0;
    return plan.cfg != nullptr;
}

std::size_t fast_real_size(std::size_t count) {
    // KISS FFT's own choice. It counts in int, as its set-up does, and never ends for 0.
    const int n = count < 2 ? 2 : static_cast<int>(count);
    return static_cast<std::size_t>(kiss_fftr_next_fast_size_real(n));
}

} // namespace lorvenk::delay
