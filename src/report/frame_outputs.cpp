#include "report/frame_outputs.h"

namespace {

void note_frame(void* context, std::int32_t frame, bool active, const band_means& means) {
    frame_outputs& outputs = *static_cast<frame_outputs*>(context);
    if (outputs.trace != nullptr) {
        trace_frame(*outputs.trace, frame, active, means);
    }
    if (outputs.series != nullptr) {
        add_frame_gains(*outputs.series, active, means);
    }
}

} // namespace

frame_observer observer_of(frame_outputs& outputs) { return frame_observer{note_frame, &outputs}; }
