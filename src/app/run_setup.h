#pragma once

#include <cstdio>

#include "analysis/band_table.h"
#include "app/file_identity.h"

// An output file as the command line left it: found or located, but neither created nor
// truncated, so that a command line which fails its checks changes no file.
struct output_slot {
    int fd;              // the existing file, opened without truncating; -1 otherwise
    file_identity id;    // known once the option was read
    bool via_console;    // the same file as the console: its bytes go through the console
};

// What the command line gathered. Paths are kept as given, for messages and records.
struct run_setup {
    std::FILE* reference;
    std::FILE* processed;
    std::FILE* results;
    std::FILE* flags;  // nullptr unless -v was given
    std::FILE* csv;    // nullptr unless -c was given
    std::FILE* json;   // nullptr unless -j was given
    std::FILE* trace;    // -p: opened by the run itself, see trace_out
    std::FILE* picture;  // -g: opened by the run itself, see picture_out
    const char* reference_path;
    const char* processed_path;
    const char* results_path;
    const char* flags_path;
    const char* csv_path;
    const char* json_path;
    const char* trace_path;    // nullptr unless -p was given
    const char* picture_path;  // nullptr unless -g was given
    output_slot results_out;
    output_slot csv_out;
    output_slot json_out;
    output_slot trace_out;
    output_slot picture_out;
    float fs;  // -1 until -r is read
    bool custom_bands;  // -b was given: `bands` replaces the compiled-in table
    band_table bands;
    bool quiet;  // -q: no frame counter
    int argc;
    const char* const* argv;
};
