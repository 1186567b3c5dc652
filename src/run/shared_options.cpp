#include "run/shared_options.h"

#include <climits>

#include "lorvenk/lorvenk.h"

namespace lorvenk::run {

run_fault check_channel(std::int64_t channel) {
    return channel >= 1 && channel <= INT_MAX ? NO_FAULT : fault_of(fault::bad_channel);
}

run_fault check_threads(std::int64_t threads, bool zero_is_default) {
    const std::int64_t least = zero_is_default ? 0 : 1;
    return threads >= least && threads <= LORVENK_MAX_THREADS ? NO_FAULT
                                                              : fault_of(fault::bad_threads);
}

} // namespace lorvenk::run
