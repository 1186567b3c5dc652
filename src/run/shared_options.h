#pragma once

#include <cstdint>

#include "run/run_fault.h"

namespace lorvenk::run {

// The values of the options that the tool and the module both take, each checked here once:
// the tool after reading its word as a whole number, the module after taking its argument as
// one. A bad value is the option's fault, with the tool's message, from both.

// -k, channel=: a channel from 1 to INT_MAX.
run_fault check_channel(std::int64_t channel);

// --threads, threads=: 1 to LORVENK_MAX_THREADS; with `zero_is_default` also 0, the default
// count (the module's threads=0).
run_fault check_threads(std::int64_t threads, bool zero_is_default);

} // namespace lorvenk::run
