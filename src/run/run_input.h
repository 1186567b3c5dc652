#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "readers/owned_file.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"

namespace lorvenk::run {

// How the items of an input in memory are stored: flags are always int16.
enum class sample_type { int16, float32 };

// One input of a run: a file, open already or to be opened by the run, or items the caller
// holds in memory.
struct run_input {
    const char* path;  // as given, for messages and records; the caller's
    std::FILE* file;   // an open stream, the caller's; nullptr: the run opens `path`
    const void* items; // nullptr: a file; else the first of `count` items, at any byte
    std::size_t count;
    sample_type type; // float32: samples on the 16-bit scale
};

// An audio file borrows its stream's descriptor: it is closed before the stream.
struct signal_reader_closer {
    void operator()(readers::signal_reader* reader) const {
        readers::close_signal_reader(*reader);
        delete reader;
    }
};

// Hands out the items of one input whole or not at all: from the caller's array, or through
// a reader of the input's file (a signal reader for a signal, a sample reader for flags).
struct input_reader {
    const unsigned char* items; // the array, when the input is one
    std::size_t items_left;
    sample_type type;
    std::FILE* file;            // the stream read: the caller's or `opened`
    readers::owned_file opened; // a file the run opened itself
    // The readers of a file: large, so on the heap, one per input; a caller may also point
    // them at readers of its own.
    readers::signal_reader* signal;
    readers::sample_reader* flags;
    std::unique_ptr<readers::signal_reader, signal_reader_closer>
        own_signal; // closed before `opened`
    std::unique_ptr<readers::sample_reader> own_flags;
};

// False when the input's file cannot be opened.
bool open_input(input_reader& in, const run_input& input);

bool is_file_input(const input_reader& in);

// Opens a signal file, raw or by its signature an audio file; an array is accepted as it is.
readers::audio_open_result open_signal_input(input_reader& in, float fs, int channel);

// The samples an opened signal holds from where it is read on, before its first block is
// read: an array's items, a regular raw file's bytes after its offset (two a sample), an
// audio file's frames as its header gives them; -1 for a pipe or another stream.
std::int64_t samples_held(const input_reader& in);

// Fills the first block of a file input (see prime_signal_reader); an array reads as ok.
readers::read_status prime_signal_input(input_reader& in);

// Whether the signal's frames come as floats: a float array's, an audio file's, and a raw
// signal's while the samples read ahead for the delay estimate are handed out again.
bool comes_as_floats(const input_reader& in);

// Reads up to `frames` whole frames of `len` samples. A signal that does not come as floats
// gives its 16-bit items into `items` (and on into `floats` when `as_floats`); any other
// gives floats. Returns the whole frames read; `status` is ok when all of them came. Where
// `tail` is given, the samples of a last, partial frame follow the whole ones, as many as came
// in *tail (0 unless the status is end).
std::size_t read_frames(input_reader& in, std::int16_t* items, float* floats, bool as_floats,
                        std::size_t len, std::size_t frames, readers::read_status& status,
                        std::size_t* tail = nullptr);

// A flag file is read by a sample reader, primed here.
readers::read_status open_flag_input(input_reader& in);

// Reads up to `count` flags; returns how many came, `status` as for read_frames.
std::size_t read_flags(input_reader& in, std::int16_t* out, std::size_t count,
                       readers::read_status& status);

// Copies up to `count` of the samples still to come into `into` (as many as there are),
// leaving them to be read again: a file's are handed out again by its reader, so `into` must
// outlive the reading.
readers::read_status look_ahead(input_reader& in, std::size_t count, std::vector<float>& into);

// Drops the next `count` samples; an input that holds fewer simply ends.
readers::read_status skip_samples(input_reader& in, std::uint64_t count);

} // namespace lorvenk::run
