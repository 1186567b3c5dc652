#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "readers/sample_reader.h"
#include "module_run.h"

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Hands out the items of one input whole or not at all, as the tool's reader does: from the
// caller's array, or through a sample_reader over the input's file.
struct input_reader {
    const unsigned char* items;  // the array, when the input is one
    std::size_t items_left;
    std::unique_ptr<std::FILE, file_closer> file;
    std::unique_ptr<sample_reader> reader;  // 64 KiB: on the heap, one per input
};

// False when the input's file cannot be opened.
bool open_input(input_reader& in, const module_input& input);

bool is_file_input(const input_reader& in);

read_status take_items(input_reader& in, std::int16_t* out, std::size_t count);
