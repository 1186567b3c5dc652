#pragma once

#include <cstdint>
#include <vector>

#include "app/run_fault.h"
#include "app/run_setup.h"
#include "readers/signal_reader.h"

// The start of both signals, read ahead for the estimate and handed out again by their
// readers: a pipe cannot be rewound, and one read serves a file as well.
struct read_ahead {
    std::vector<float> reference;
    std::vector<float> processed;
};

// Applies -d to both readers, which stand at their first sample: estimates the delay first
// where asked, then skips the first samples of the signal that runs late (the processed one
// for a positive delay). `samples` receives the delay compensated, `confidence` an estimate's
// confidence (0 without one).
run_fault align_signals(const run_setup& setup, signal_reader& reference,
                        signal_reader& processed, read_ahead& ahead, std::int32_t& samples,
                        float& confidence);
