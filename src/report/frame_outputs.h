#pragma once

#include <cstdint>

#include "analysis/frame_loop.h"
#include "report/frame_trace.h"
#include "report/gain_series.h"

// The optional per-frame outputs of a run; nullptr where not asked for.
struct frame_outputs {
    frame_trace* trace;
    gain_series* series;
};

// An observer that hands every frame pair to the outputs in `outputs`, which must outlive it.
frame_observer observer_of(frame_outputs& outputs);
