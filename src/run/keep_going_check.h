#pragma once

#include <chrono>

#include "readers/read_retry.h"

namespace lorvenk::run {

// Whether a run of the module goes on: the caller's check (Python's signal handlers, so that
// Ctrl-C stops a measurement), asked between blocks at most every CHECK_INTERVAL and after
// every read of the run's thread that a signal interrupted. Once it says stop it is asked no
// more, and the run stops at its next read or block.
struct keep_going_check {
    static constexpr std::chrono::milliseconds CHECK_INTERVAL{50};
    bool (*keep_going)(void* context); // nullptr: the run always goes on
    void* context;
    bool stopped;
    std::chrono::steady_clock::time_point next;
    readers::interruption_check replaced; // the thread's check before the run
};

// Asks `keep_going` from now on, also for the calling thread's interrupted reads;
// end_keep_going_check gives the thread back the check it had.
void start_keep_going_check(keep_going_check& check, bool (*keep_going)(void*), void* context);
void end_keep_going_check(keep_going_check& check);

// Between blocks: false once the run is to stop.
bool run_goes_on(keep_going_check& check);

} // namespace lorvenk::run
