#pragma once

#include <cstdio>

// What the command line gathered. Paths are kept as given, for messages.
struct run_setup {
    std::FILE* reference;
    std::FILE* processed;
    std::FILE* results;
    std::FILE* flags;  // nullptr unless -v was given
    std::FILE* trace;    // -p: nullptr unless given
    std::FILE* picture;  // -g: nullptr unless given
    const char* reference_path;
    const char* processed_path;
    const char* results_path;
    const char* flags_path;
    const char* trace_path;
    const char* picture_path;
    float fs;  // -1 until -r is read
    int argc;
    const char* const* argv;
};
