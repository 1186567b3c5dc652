#pragma once

#include <cstdio>

#include "app/band_list.h"

// What the command line gathered. Paths are kept as given, for messages and records.
struct run_setup {
    std::FILE* reference;
    std::FILE* processed;
    std::FILE* results;
    std::FILE* flags;  // nullptr unless -v was given
    std::FILE* csv;    // nullptr unless -c was given
    std::FILE* json;   // nullptr unless -j was given
    std::FILE* trace;    // -p: nullptr unless given
    std::FILE* picture;  // -g: nullptr unless given
    const char* reference_path;
    const char* processed_path;
    const char* results_path;
    const char* flags_path;
    const char* csv_path;
    const char* json_path;
    const char* trace_path;
    const char* picture_path;
    float fs;  // -1 until -r is read
    bool custom_bands;  // -b was given: `bands` replaces the compiled-in table
    band_list bands;
    bool quiet;  // -q: no frame counter
    int argc;
    const char* const* argv;
};
