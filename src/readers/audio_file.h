#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "readers/audio_signature.h"
#include "readers/sample_reader.h"

// libsndfile's handle, declared as its header does.
typedef struct sf_private_tag SNDFILE;

namespace lorvenk::readers {

// Why reading an audio file failed after it was opened.
enum class audio_fault {
    none,
    unreadable, // the stream itself could not be read
    damaged,    // the data ends before the header's count, or libsndfile met an error in it
    not_finite, // a sample is a NaN or an infinity on the 16-bit scale
};

// An audio file read through libsndfile, one channel of it, as single-precision samples on the
// 16-bit scale: libsndfile's normalised value v (within +-1) read as double, and v * 32768
// rounded to float once. A 16-bit sample x so gives exactly x, a 24-bit x gives x / 256.
struct audio_file {
    static constexpr std::size_t BLOCK_VALUES = 8192;
    SNDFILE* sound; // nullptr while closed; reads a duplicate of the stream's descriptor
    int channels;
    int channel;          // the channel read, from 0
    std::size_t pos;      // frames of `block` handed out
    std::size_t len;      // frames in `block`
    std::size_t capacity; // frames that fit in `block`
    bool failed;
    std::int64_t frames_given;  // frames libsndfile has read so far
    std::int64_t header_frames; // the frames the header gives; -1 where it is not checked
    std::int64_t handed_out;    // samples of the channel handed out so far
    std::uint16_t frame_len;    // samples of one 20 ms frame, which a short file's reason counts
    audio_fault fault;
    // What a reader that finds the samples in the file itself checks against.
    audio_container container;
    std::int64_t file_start;    // the stream's offset when it was opened: the file's byte 0
    std::int64_t frames_held;   // the frames libsndfile found in the file
    int subformat;              // libsndfile's encoding (SF_FORMAT_PCM_16, ...)
    char reason[160];           // damaged, not_finite: what the refusal says of the file
    double block[BLOCK_VALUES]; // interleaved frames, as libsndfile gives them
};

enum class audio_status {
    ok,

    unsupported,     // libsndfile knows the container but cannot decode what it holds
    damaged,         // libsndfile cannot open the file, or its header gives data that the file
                     // does not hold: `detail` holds the reason
    choose_channel,  // more than one channel and none chosen
    no_such_channel, // the chosen channel is beyond the channels of a multi-channel file
    rate_mismatch,   // the file's rate differs from the run's
};

struct audio_open_result {
    audio_status status;
    int rate;         // the file's sampling rate, once libsndfile read it
    int channels;     // the file's channel count, likewise
    char detail[256]; // unsupported: the format as libsndfile names it; damaged: its reason
};

// Opens the audio file on `file`, an open stream that nothing has read from yet and whose
// first bytes carry the signature of `container`. `channel` is the chosen channel from 1, or
// 0 when none was chosen; a mono file needs none and ignores one. The stream stays the caller's;
// close the audio file before it.
audio_open_result open_audio_file(audio_file& audio, std::FILE* file, audio_container container,
                                  float fs, int channel);

// Reads `count` samples of the chosen channel: all of them, or none at the end of the data
// (a trailing part of a request counts as the end, as for raw samples). An error of
// libsndfile after any read, data that ends before the header's frame count (in a file that
// can be positioned; a stream's header may hold a placeholder), and a sample that is not
// finite on the 16-bit scale fail the read, with `fault` and `reason` set.
read_status read_audio_samples(audio_file& audio, float* samples, std::size_t count);

// The same, telling in `got` how many samples came before the end.
read_status read_audio_counted(audio_file& audio, float* samples, std::size_t count,
                               std::size_t& got);

void close_audio_file(audio_file& audio);

// The reason of a file that ends after `frames_given` of the `header_frames` its header gives:
// in 20 ms frames of `frame_len` where they differ, else in samples.
void describe_early_end(char* out, std::size_t size, std::int64_t frames_given,
                        std::int64_t header_frames, std::uint16_t frame_len);

// The reason of sample `index`, libsndfile's `value`, that no sum can take.
void describe_not_finite(char* out, std::size_t size, std::int64_t index, double value);

// Whether libsndfile's `value` (within +-1 as a rule) lies beyond a float on the 16-bit
// scale, or is not a number at all.
bool beyond_float_scale(double value);

} // namespace lorvenk::readers
