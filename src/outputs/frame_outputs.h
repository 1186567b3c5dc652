#pragma once

#include "lorvenk/lorvenk.h"
#include "outputs/frame_trace.h"
#include "outputs/gain_series.h"

namespace lorvenk::outputs {

// The optional per-frame outputs of a run; nullptr where not asked for.
struct frame_outputs {
    frame_trace* trace;
    gain_series* series;
};

// A frame callback that hands every frame pair to the outputs of the `frame_outputs` given
// as its context, which must outlive the measurement's calls.
void note_frame_in_outputs(void* context, const lorvenk_frame* frame);

} // namespace lorvenk::outputs
