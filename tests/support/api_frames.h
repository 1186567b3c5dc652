#pragma once

// What tests of the C interface keep of the frame pairs it tells of, and how they compare
// figures.

#include <cstdint>
#include <cstring>
#include <vector>

#include "lorvenk/lorvenk.h"

inline bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

struct frame_seen {
    std::int32_t index;
    int active;
    std::vector<float> ref;
    std::vector<float> proc;
};

// A frame callback: appends the frame pair to the std::vector<frame_seen> at `context`.
inline void record_frame(void* context, const lorvenk_frame* frame) {
    auto& seen = *static_cast<std::vector<frame_seen>*>(context);
    seen.push_back({frame->index, frame->active,
                    std::vector<float>(frame->ref_means, frame->ref_means + frame->bands),
                    std::vector<float>(frame->proc_means, frame->proc_means + frame->bands)});
}
