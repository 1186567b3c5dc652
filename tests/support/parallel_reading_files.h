#pragma once

#include <cstddef>
#include <vector>

#include "tool_run.h"

// The signals that files read by place on the measurement's threads are tested with, by the
// readers' unit tests and through the built tool alike.
namespace parallel_reading {

// 8000 Hz, well past the 500 pairs after which the threads start: 1523 whole frames and part
// of one, with silent stretches; flags gate a fifth of the pairs off.
constexpr int FRAMES = 1523;
constexpr std::size_t SAMPLES = FRAMES * 160 + 77;

// In a scratch folder: ref.raw, proc.raw and flags.vad, and the same signals as ref16.wav
// (16-bit), ref24.wav (24-bit, on the second of two channels) and proc.wav (float).
struct signal_files {
    scratch_dir dir;
    std::vector<short> ref = noise(SAMPLES, 12000, 5);
    std::vector<short> proc = noise(SAMPLES, 12000, 6);
    signal_files();
    // The samples on the last of `channels` channels, the others holding noise.
    void write_wav(const char* name, int format, int channels, const std::vector<short>& s) const;
};

} // namespace parallel_reading
