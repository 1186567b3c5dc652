#include "outputs/frame_outputs.h"

namespace lorvenk::outputs {

void note_frame_in_outputs(void* context, const lorvenk_frame* frame) {
    frame_outputs& outputs = *static_cast<frame_outputs*>(context);
    if (outputs.trace != nullptr) {
        trace_frame(*outputs.trace, *frame);
    }
    if (outputs.series != nullptr) {
        add_frame_gains(*outputs.series, *frame);
    }
}

} // namespace lorvenk::outputs
