#include "run/keep_going_check.h"

using namespace lorvenk::readers;

namespace lorvenk::run {

namespace {

bool ask(keep_going_check& check) {
    if (!check.stopped && check.keep_going != nullptr && !check.keep_going(check.context)) {
        check.stopped = true;
    }
    check.next = std::chrono::steady_clock::now() + keep_going_check::CHECK_INTERVAL;
    return !check.stopped;
}

// A signal has just arrived: asked at once.
bool keep_reading(void* context) {
    return ask(*static_cast<keep_going_check*>(context));
}

} // namespace

void start_keep_going_check(keep_going_check& check, bool (*keep_going)(void*), void* context) {
    check.keep_going = keep_going;
    check.context = context;
    check.stopped = false;
    check.next = std::chrono::steady_clock::now() + keep_going_check::CHECK_INTERVAL;
    check.replaced = set_interruption_check(interruption_check{keep_reading, &check});
}

void end_keep_going_check(keep_going_check& check) {
    set_interruption_check(check.replaced);
}

bool run_goes_on(keep_going_check& check) {
    if (check.stopped || std::chrono::steady_clock::now() < check.next) {
        return !check.stopped;
    }
    return ask(check);
}

} // namespace lorvenk::run
