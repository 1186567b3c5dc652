#pragma once

#include <cstddef>

#include <kiss_fftr.h>

namespace lorvenk::delay {

// One owner for a KISS FFT real-transform set-up, forward or inverse.
struct kiss_plan {
    kiss_fftr_cfg cfg = nullptr;
    std::size_t size = 0;
    bool inverse = false;

    kiss_plan() = default;
    kiss_plan(const kiss_plan&) = delete;
    kiss_plan& operator=(const kiss_plan&) = delete;
    ~kiss_plan();
};

// Sets `plan` up for `size` points (even); false when memory is short.
bool make_kiss_plan(kiss_plan& plan, std::size_t size, bool inverse);

// Lets the plan go before its owner ends (to the shelf, or freed).
void release_kiss_plan(kiss_plan& plan);

// The smallest even size at least `count` whose only factors are 2, 3 and 5, as KISS FFT
// chooses it; `count` at most INT_MAX - 1, as for make_kiss_plan.
std::size_t fast_real_size(std::size_t count);

// While one of these lives in a thread, the thread's plans of up to PLAN_SHELF_MOST_POINTS
// are kept on its shelf when their owner ends and handed to the next owner of the same set-up
// (a plan is the same table of twiddles however often it is made): the stretches of an
// estimate, searched one after another, make each plan once. The shelf is emptied when the
// outermost one ends. A plan is used by one thread at a time: it holds its working buffer.
constexpr std::size_t PLAN_SHELF_MOST_POINTS = 1 << 17;

struct plan_shelf_scope {
    plan_shelf_scope();
    plan_shelf_scope(const plan_shelf_scope&) = delete;
    plan_shelf_scope& operator=(const plan_shelf_scope&) = delete;
    ~plan_shelf_scope();
};

} // namespace lorvenk::delay
