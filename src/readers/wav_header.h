#pragma once

#include <cstdint>

#include "readers/sample_reader.h"

enum class wav_status {
    raw,            // no RIFF/WAVE header: the reader is left untouched
    wav,            // the reader now stands on the first data byte, limited to the data chunk
    unsupported,    // not 16-bit PCM mono
    rate_mismatch,  // the header's rate differs from the run's
    damaged,        // no usable `fmt ` or `data` chunk inside the header area
};

struct wav_header {
    wav_status status;
    std::uint32_t rate;     // the `fmt ` chunk's sampling rate, once one was read
    bool to_end_of_file;    // the data size was a streaming placeholder or ran past the file
};

// Looks for a RIFF/WAVE header in the first block of a primed reader. Every chunk before
// `data` must lie wholly inside that block.
wav_header read_wav_header(sample_reader& reader, float fs);
