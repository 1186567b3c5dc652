#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "run/run_input.h"

namespace lorvenk::run {

// The processed signal read along a delay that drifts. A processing on its own clock both
// moves the delay and scales every frequency by its rate: a frame read at its own whole-sample
// delay stays aligned, but energy near a band edge has crossed it. So the processed signal is
// resampled at the drift's rate instead: reference sample t of frame n is paired with the
// processed signal between samples, at m + drift * t, where m counts the samples from the
// first frame's start (the delay the alignment compensated is taken out already) and t the
// reference's samples from its start (`reference_start` is frame 0's). The value there is
// the band-limited interpolation of the samples around it (see drift_resampler.h); the signal
// is zero before its first sample and after its last. A frame is whole while the place of its
// last sample lies within the signal. The samples are held in one buffer, reserved when the
// follow starts and reused; the interpolation's table is the process's (see drift_resampler.h).
struct drift_follow {
    double drift; // samples of delay per reference sample
    std::size_t frame_len;
    std::int64_t reference_start; // the reference sample of frame 0
    std::int64_t next_frame;      // the frame the next read starts with
    std::vector<double> held;     // processed samples from `held_from` on, each read by
                                  // many taps: turned into doubles once
    std::vector<float> piece;     // a piece as it is read
    std::int64_t held_from;
    std::vector<std::int16_t> items;   // a piece as a 16-bit stream gives it
    const std::vector<double>* kernel; // see drift_resampler.h
    readers::read_status stream;       // ok until the stream ended or failed
};

void start_drift_follow(drift_follow& follow, double drift, std::int64_t reference_start,
                        std::size_t frame_len);

// As read_frames, as floats, for the processed signal along the drift: up to `frames` frames
// from the next one on, `len` samples of each (the frame length, or fewer for the samples
// beside a reference that ends within the frame), into `floats`.
std::size_t read_followed_frames(drift_follow& follow, input_reader& in, float* floats,
                                 std::size_t len, std::size_t frames, readers::read_status& status,
                                 std::size_t* tail = nullptr);

} // namespace lorvenk::run
