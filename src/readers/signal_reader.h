#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "readers/audio_file.h"
#include "readers/sample_reader.h"

namespace lorvenk::readers {

// A reference or processed signal: headerless 16-bit samples, or one channel of an audio
// file when the file starts with the signature of a container that libsndfile reads.
struct signal_reader {
    static constexpr std::size_t PIECE = 2048;
    bool is_audio;
    std::FILE* file; // the stream it reads, the caller's
    sample_reader raw;
    audio_file audio;
    std::int16_t items[PIECE]; // raw samples on their way to floats
    const float* replay;       // samples handed out before the file's, already read from it
    std::size_t replay_left;
};

// Opens the signal on `file`, which nothing has read from yet. For `channel` see
// open_audio_file.
audio_open_result open_signal_reader(signal_reader& reader, std::FILE* file, float fs, int channel);

// Fills a raw signal's first block, so that a stream that cannot be read shows before any
// frame is read (see prime_sample_reader); an audio file was read when it was opened.
read_status prime_signal_reader(signal_reader& reader);

// Reads `count` samples on the 16-bit scale; at the end of the signal, a request that it
// cannot meet whole gives read_status::end.
read_status read_signal(signal_reader& reader, float* samples, std::size_t count);

// Reads up to `count` samples: as many whole ones as the signal still holds. `got` tells
// how many; the status is ok when all came, end when the signal ended first.
read_status read_signal_available(signal_reader& reader, float* samples, std::size_t count,
                                  std::size_t& got);

// Hands `samples` out again before the rest of the signal: the start of a signal read ahead
// (a pipe cannot be rewound). The caller keeps `samples` alive while the reader is read.
void replay_signal(signal_reader& reader, const float* samples, std::size_t count);

// Reads and drops `count` samples; end when the signal ends first.
read_status skip_signal(signal_reader& reader, std::uint64_t count);

void close_signal_reader(signal_reader& reader);

} // namespace lorvenk::readers
