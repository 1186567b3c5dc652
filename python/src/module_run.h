#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/delay_option.h"
#include "lorvenk/lorvenk.h"

// How the items of an array are stored: flags are always int16.
enum class module_item_type { int16, float32 };

// One input of a run as the binding hands it over: samples (or flags) the caller holds in
// memory, or a file to read with the tool's readers.
struct module_input {
    const void* items;    // nullptr: read `path`; else the first of `count` items
    std::size_t count;
    module_item_type item_type;  // float32: samples on the 16-bit scale
    std::string path;     // the file system's bytes, as given
};

struct module_request {
    module_input reference;
    module_input processed;
    bool with_flags;
    module_input flags;
    float fs;
    int channel;     // as -k: from 1; 0 when none was chosen
    int threads;     // as lorvenk_set_threads: 1 starts none, 0 the default count
    int band_count;  // 0: the compiled-in table
    float band_edges[LORVENK_BAND_SLOTS];
    bool want_trace;
    delay_option delay;  // as -d gives it; mode none without one
    bool delay_only;     // the delay is estimated, nothing measured
    // Asked while the run reads (see run_check): false stops it with the fault `stopped`, and
    // the caller keeps its own reason. nullptr: the run goes on to its end.
    bool (*keep_going)(void* context);
    void* keep_going_context;
};

// delay: the estimate was refused. stopped: the request's keep_going said stop.
enum class module_fault_kind { none, argument, file, memory, delay, stopped };

struct module_fault {
    module_fault_kind kind;
    std::string message;  // the tool's text, without its final line end; paths as given
};

// Every frame pair read, for trace(): `bands` values per pair, NaN where the -p file leaves
// its cell empty (an inactive pair; a level of a band whose bins are all 0).
struct module_trace {
    int bands;
    std::vector<std::uint8_t> active;
    std::vector<double> ref_db;   // frames * bands, row by row
    std::vector<double> proc_db;
    std::vector<double> gain_db;
    std::vector<double> ref_dbfs;
    std::vector<double> proc_dbfs;
};

struct module_outcome {
    module_fault fault;
    std::int32_t frames_read;
    std::int32_t frames_analysed;
    std::int32_t delay_samples;  // compensated, or found when delay_only; 0 without a delay
    float delay_confidence;      // an estimate's confidence; 0 without one
    int bands_listed;
    lorvenk_band bands[LORVENK_BAND_SLOTS];
    lorvenk_band_detail details[LORVENK_BAND_SLOTS];
    module_trace trace;
};

// Opens, checks and reads the inputs in the tool's order, aligns them and measures them. Touches no
// Python object, so the caller may run it without the interpreter lock.
void run_module_request(const module_request& request, module_outcome& outcome);
