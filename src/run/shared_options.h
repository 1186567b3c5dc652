#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "run/band_list.h"
#include "run/delay_option.h"
#include "run/run.h"
#include "run/run_fault.h"
#include "run/run_tag.h"

namespace lorvenk::run {

// The options of a run that the tool and the module both take, as their caller gave them,
// converted to these types and not yet checked: the tool fills them from its words, the
// module from its arguments. What is not given keeps its default.
struct given_options {
    bool bands_given = false;          // -b, bands=
    std::string bands_name;            // a name in place of edges: a preset's or not; empty: edges
    std::vector<double> band_edges;    // the edges as given, as many as given
    bool channel_given = false;        // -k, channel=
    std::int64_t channel = 0;          //
    bool threads_given = false;        // --threads, threads=
    std::int64_t threads = 0;          //
    bool zero_threads_default = false; // 0 stands for the default count (the module's threads=0)
    bool delay_given = false;          // -d, delay=
    std::string delay;                 // as -d's word
    std::vector<run_tag> tags;         // --tag, tags=, in the order given
    bool resolution_given = false;     // --resolution, resolution=
    double resolution_hz = 0.0;        //
    double fs = -1.0;                  // -r, fs=; a preset's edges follow it
};

// The same options once checked: what a run request and the records take.
struct run_options {
    float fs = -1.0f;
    bool custom_bands = false; // `bands` replaces the compiled-in table
    band_list bands{};
    band_preset preset = band_preset::none; // the table named, at the rate; none for edges
    int channel = 0;                        // of a multi-channel signal file, from 1; 0: none
    int threads = 0;                        // 0 unless given
    delay_option delay{delay_mode::none, 0, 0};
    std::vector<run_tag> tags;       // in the order given, each key once
    bool wide_range = false;         // the wide-range analysis runs beside the entry's
    double wide_resolution_hz = 0.0; // its bin spacing at most; 0: the default
};

// The options checked here, in the order the module's call checks them. The tool checks each
// as it reads its word, the rate last, once the walk has found it.
enum class shared_option { bands, channel, threads, delay, tags, resolution, rate };
constexpr int SHARED_OPTION_COUNT = static_cast<int>(shared_option::rate) + 1;

// What a value is before it is judged, and so how a word or an argument becomes one.
enum class given_kind {
    whole, // a whole number: the tool's word of decimal digits, the module's int
    real,  // a real number: the tool's word as strtod reads it whole, the module's float
    text,  // the word as given; the module's bytes
    edges, // band edges: a name (a preset's) or numbers; the tool's word, the module's bytes
           // or list of floats
    tags,  // KEY=VALUE words, each added to the tags before; the module's (key, value) pairs
};

// One shared option: how it is given and how it is judged. One row per shared_option, in its
// order (checked at compile time); the tool's option table names the row of each option the
// module takes too, and the module's extension reads its arguments by `module_name`.
struct shared_option_row {
    shared_option id;
    const char* module_name; // the keyword of measure() and of the extension's run()
    given_kind kind;
    fault bad; // a word or an argument that is no value of the kind
    // Where the value is kept in given_options: whether it was given, and the member of its
    // kind (edges and tags have members of their own).
    bool given_options::*given;
    std::int64_t given_options::*whole;
    double given_options::*real;
    std::string given_options::*text;
    run_fault (*take)(const given_options& given, run_options& options);
};

const shared_option_row& shared_option_row_of(shared_option which);

// The tool's word for the option of `row`, as its value in `given` (a tag added to those
// before it, a name or a list of edges for bands); the row's fault for a word that is no
// value of its kind.
run_fault read_shared_word(const shared_option_row& row, const char* word, given_options& given);

// Checks the option `which` of `given` and, when it is good, sets it in `options`; else its
// fault, whose message (fault_message) the tool prints and the module raises. This is the one
// place where the values of these options are judged.
run_fault take_shared_option(shared_option which, const given_options& given, run_options& options);

// Every option, in the order of shared_option: the first fault, or none.
run_fault take_shared_options(const given_options& given, run_options& options);

// The checked options in a run request (its inputs, outputs and hooks are the caller's).
void apply_options(const run_options& options, run_request& request);

// The rule of the thread count alone, for a count given elsewhere (LORVENK_THREADS):
// 1 to LORVENK_MAX_THREADS; with `zero_is_default` also 0.
run_fault check_threads(std::int64_t threads, bool zero_is_default);

} // namespace lorvenk::run
