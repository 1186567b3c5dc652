#pragma once

#include <cstdint>

namespace lorvenk::readers {

// Where a WAV file keeps its samples, as its chunks give it: the format of "fmt " and the
// place and size of "data".
struct wav_layout {
    int format; // 1: integer PCM, 3: IEEE float (an extensible file's subformat)
    int channels;
    int bits;               // per sample
    int block_align;        // bytes per frame of all channels
    std::int64_t data_at;   // byte offset of the first frame from the file's start
    std::int64_t data_size; // bytes the data chunk gives
};

// Reads the layout of the WAV file that starts at byte `start` of `fd`; false where the file
// is not a plain RIFF WAV with a format chunk before its data chunk.
bool read_wav_layout(int fd, std::int64_t start, wav_layout& layout);

// Whether the RIFF WAV file that starts at byte `start` of `fd` holds more than one data chunk,
// walking its chunks to the end of the file. Readers disagree on which one holds the audio, so such
// a file is refused.
bool wav_has_several_data_chunks(int fd, std::int64_t start);

} // namespace lorvenk::readers
