#include "analysis/kiss_plan.h"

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
    std::size_t n = count < 2 ? 2 : count + (count & 1);
    for (;; n += 2) {
        std::size_t m = n;
        while (m % 2 == 0) {
            m /= 2;
        }
        while (m % 3 == 0) {
            m /= 3;
        }
        while (m % 5 == 0) {
            m /= 5;
        }
        if (m == 1) {
            return n;
        }
    }
}
