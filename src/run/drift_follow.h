#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "run/run_input.h"

namespace lorvenk::run {

// The processed signal read along a delay that drifts: frame n of it starts where the delay
// at its reference frame's first sample puts it, to the nearest sample, so that every frame
// pair stays aligned however far the delay has moved. The delay the alignment compensated is
// taken out already; what is left is drift * t at reference sample t, from `reference_start`
// (the reference sample of frame 0) on. Samples between two frames are passed over (a delay
// that grows) or read again (one that shrinks). The samples are held in one buffer, reserved
// when the follow starts and reused.
struct drift_follow {
    double drift; // samples of delay per reference sample
    std::size_t frame_len;
    std::int64_t reference_start; // the reference sample of frame 0
    std::int64_t next_frame;      // the frame the next read starts with
    std::int64_t next_at;         // the processed sample it starts at, at least
    std::vector<float> held;      // processed samples from `held_from` on
    std::int64_t held_from;
    std::vector<std::int16_t> items; // a piece as a 16-bit stream gives it
    readers::read_status stream;     // ok until the stream ended or failed
};

void start_drift_follow(drift_follow& follow, double drift, std::int64_t reference_start,
                        std::size_t frame_len);

// As read_frames, for the processed signal along the drift: up to `frames` frames from the
// next one on, `len` samples of each (the frame length, or fewer for the samples beside a
// reference that ends within the frame), into `floats` and, unless `as_floats`, into `items`
// as the 16-bit values its samples came as.
std::size_t read_followed_frames(drift_follow& follow, input_reader& in, std::int16_t* items,
                                 float* floats, bool as_floats, std::size_t len, std::size_t frames,
                                 readers::read_status& status, std::size_t* tail = nullptr);

} // namespace lorvenk::run
