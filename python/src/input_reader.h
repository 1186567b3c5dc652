#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/run_fault.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"
#include "module_run.h"

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// An audio file borrows its stream's descriptor: it is closed before the stream.
struct signal_reader_closer {
    void operator()(signal_reader* reader) const {
        close_signal_reader(*reader);
        delete reader;
    }
};

// Hands out the items of one input whole or not at all, as the tool's readers do: from the
// caller's array, or through the tool's reader of the input's file (a signal reader for a
// signal, a sample reader for flags).
struct input_reader {
    const unsigned char* items;  // the array, when the input is one
    std::size_t items_left;
    module_item_type item_type;
    std::unique_ptr<std::FILE, file_closer> file;
    // Large: on the heap, one per input; destroyed before `file`.
    std::unique_ptr<signal_reader, signal_reader_closer> signal;
    std::unique_ptr<sample_reader> flags;
};

// False when the input's file cannot be opened.
bool open_input(input_reader& in, const module_input& input);

bool is_file_input(const input_reader& in);

// Opens a signal file as the tool does, raw or by its signature an audio file; an array is
// accepted as it is.
audio_open_result open_signal_input(input_reader& in, float fs, int channel);

// Fills the first block of a file input (see prime_signal_reader); an array reads as ok.
read_status prime_signal_input(input_reader& in);

// Samples on the 16-bit scale.
read_status take_samples(input_reader& in, float* out, std::size_t count);

// A flag file is read by a sample reader, primed here.
read_status open_flag_input(input_reader& in);

read_status take_flags(input_reader& in, std::int16_t* out, std::size_t count);

// Copies up to `count` of the samples still to come into `into` (as many as there are),
// leaving them to be read again: a file's are handed out again by its reader, so `into` must
// outlive the reading.
read_status look_ahead(input_reader& in, std::size_t count, std::vector<float>& into);

// Drops the next `count` samples; an input that holds fewer simply ends.
read_status skip_samples(input_reader& in, std::uint64_t count);

// The fault of an input whose read failed: what its audio file was refused for, else
// `read_error` naming `path` (which must outlive the fault, as the input must).
run_fault read_fault_of(const input_reader& in, fault read_error, const std::string& path);

// A flag file that starts as an audio file is refused (see flag_file_fault); an array never.
run_fault flag_input_fault(const input_reader& in, const std::string& path);
