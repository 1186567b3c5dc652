#pragma once

#include <cstdint>
#include <vector>

#include "input_reader.h"
#include "module_run.h"
#include "run_check.h"

// The start of both signals as the estimate read it; a file's reader hands these samples out
// again, so they stay alive while the signals are measured.
struct module_read_ahead {
    std::vector<float> reference;
    std::vector<float> processed;
};

// Applies the request's delay as -d does, to inputs that stand at their first sample: the
// estimate first where one is asked for, then the late signal's first samples dropped.
// `samples` receives the delay compensated and `confidence` an estimate's confidence (0
// without one); a fault is returned with the tool's message.
module_fault align_inputs(const module_request& request, input_reader& reference,
                          input_reader& processed, module_read_ahead& ahead, run_check& check,
                          std::int32_t& samples, float& confidence);
