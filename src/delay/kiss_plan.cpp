#include "delay/kiss_plan.h"

namespace lorvenk::delay {

namespace {

struct shelved_plan {
    kiss_fftr_cfg cfg;
    std::size_t size;
    bool inverse;
};

constexpr int SHELF_PLACES = 8;

struct plan_shelf {
    int scopes = 0;
    shelved_plan places[SHELF_PLACES]{};
};

thread_local plan_shelf shelf;

kiss_fftr_cfg take_from_shelf(std::size_t size, bool inverse) {
    for (shelved_plan& p : shelf.places) {
        if (p.cfg != nullptr && p.size == size && p.inverse == inverse) {
            const kiss_fftr_cfg cfg = p.cfg;
            p.cfg = nullptr;
            return cfg;
        }
    }
    return nullptr;
}

bool put_on_shelf(kiss_fftr_cfg cfg, std::size_t size, bool inverse) {
    if (shelf.scopes == 0 || size > PLAN_SHELF_MOST_POINTS) {
        return false;
    }
    for (shelved_plan& p : shelf.places) {
        if (p.cfg == nullptr) {
            p = shelved_plan{cfg, size, inverse};
            return true;
        }
    }
    return false;
}

} // namespace

kiss_plan::~kiss_plan() {
    release_kiss_plan(*this);
}

void release_kiss_plan(kiss_plan& plan) {
    if (plan.cfg != nullptr && !put_on_shelf(plan.cfg, plan.size, plan.inverse)) {
        kiss_fftr_free(plan.cfg);
    }
    plan.cfg = nullptr;
    plan.size = 0;
}

bool make_kiss_plan(kiss_plan& plan, std::size_t size, bool inverse) {
    plan.cfg = shelf.scopes > 0 ? take_from_shelf(size, inverse) : nullptr;
    if (plan.cfg == nullptr) {
        plan.cfg = kiss_fftr_alloc(static_cast<int>(size), inverse ? 1 : 0, nullptr, nullptr);
    }
    plan.size = plan.cfg != nullptr ? size : 0;
    plan.inverse = inverse;
    return plan.cfg != nullptr;
}

std::size_t fast_real_size(std::size_t count) {
    // KISS FFT's own choice. It counts in int, as its set-up does, and never ends for 0.
    const int n = count < 2 ? 2 : static_cast<int>(count);
    return static_cast<std::size_t>(kiss_fftr_next_fast_size_real(n));
}

plan_shelf_scope::plan_shelf_scope() {
    ++shelf.scopes;
}

plan_shelf_scope::~plan_shelf_scope() {
    if (--shelf.scopes > 0) {
        return;
    }
    for (shelved_plan& p : shelf.places) {
        if (p.cfg != nullptr) {
            kiss_fftr_free(p.cfg);
            p.cfg = nullptr;
        }
    }
}

} // namespace lorvenk::delay
