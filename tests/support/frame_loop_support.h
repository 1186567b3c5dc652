#pragma once

#include <cstdio>
#include <memory>

#include "run/frame_loop.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;

// Runs the one frame loop on readers that a test opened itself; `flags` may be nullptr.
inline loop_status feed_readers(lorvenk_measurement* m, signal_reader* reference,
                                signal_reader* processed, sample_reader* flags,
                                std::FILE* progress = nullptr) {
    input_reader inputs[3]{};
    inputs[0].signal = reference;
    inputs[1].signal = processed;
    inputs[2].flags = flags;
    frame_sources sources{&inputs[0], &inputs[1], flags != nullptr ? &inputs[2] : nullptr,
                          progress,   nullptr,    nullptr,
                          nullptr};
    const auto block = std::make_unique<frame_block>();
    return feed_signals(m, sources, *block);
}
