#pragma once

#include <cstddef>
#include <cstdint>

#include "readers/audio_file.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"

namespace lorvenk::readers {

// A signal whose samples lie at known places of a regular file, read from there by any
// thread: headerless 16-bit samples, or the 16-bit, 24-bit or float data of a WAV file. It
// reads with pread only and changes nothing, so that frames anywhere may be read at once.
enum class sample_coding { int16, int24, float32 };

struct placed_signal {
    int fd;
    std::int64_t data_at;       // byte offset of the file's first sample of the data
    std::int64_t first_sample;  // the file's sample that follows `replay`: the signal's next
    std::int64_t held;          // samples of the channel the data holds; -1: to the file's end
    std::int64_t header_frames; // the samples its header gives; -1 where it is not checked
    int channels;
    int channel;      // the one read, from 0
    int sample_bytes; // of one channel
    sample_coding coding;
    std::uint16_t frame_len; // samples of a 20 ms frame, which a cut file's reason counts
    const float* replay;     // samples to hand out before the file's (place_signal sets none:
                             // it reads the samples read ahead from the file again)
    std::size_t replay_left;
};

// Why a read of a placed signal stopped short: the end, or an error as the signal's own
// reader would meet it at the same sample.
struct placed_fault {
    read_status status;
    audio_fault fault; // for an audio file
    char reason[160];  // damaged, not_finite: as the signal's reader gives it
};

// Whether the signal that `reader` reads, from where it stands, can be read by place, and
// where: a raw signal on a regular file, or a plain WAV file whose layout libsndfile agrees
// with. A raw signal's flags reader is placed with place_flags.
bool place_signal(const signal_reader& reader, placed_signal& placed);
bool place_flags(const sample_reader& reader, placed_signal& placed);

// Whether its frames come as 16-bit samples, exactly (the samples read ahead among them):
// else they come as floats.
bool placed_as_items(const placed_signal& placed);

// Reads frames `first` to `first + count - 1` of `len` samples each (counted from the
// signal's next sample) into `items` or `floats`; returns the whole frames read, from the
// first. Short of `count`, `fault` tells why.
std::size_t read_placed_frames(const placed_signal& placed, std::int64_t first, std::size_t count,
                               std::size_t len, std::int16_t* items, placed_fault& fault);
std::size_t read_placed_frames(const placed_signal& placed, std::int64_t first, std::size_t count,
                               std::size_t len, float* floats, placed_fault& fault);

} // namespace lorvenk::readers
