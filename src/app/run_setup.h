#pragma once

#include <cstdio>
#include <vector>

#include "app/lock_timeout.h"
#include "app/pair_list.h"
#include "outputs/file_identity.h"
#include "readers/owned_file.h"
#include "run/shared_options.h"

namespace lorvenk::app {

// An output file as the command line left it: found or located, but neither created nor
// truncated, so that a command line which fails its checks changes no file.
struct output_slot {
    readers::owned_fd fd;      // the existing file, opened without truncating; none otherwise
    outputs::file_identity id; // known once the option was read
    bool via_console;          // the same file as the console: its bytes go through the console
    bool standard_output;      // given as "-": `fd` is a copy of standard output
    // A CSV or JSON file that does not exist yet: created by the first append, so that a run
    // that appends nothing leaves no empty file where there was none.
    bool created_on_append;
};

// What the command line gathered. Paths are kept as given, for messages and records. The
// streams close with the setup; an output handed on is released to the call that closes it.
// The trace and picture are opened by the run itself, from trace_out and picture_out.
struct run_setup {
    readers::owned_file reference;
    readers::owned_file processed;
    readers::owned_file results;
    readers::owned_file flags;      // none unless -v was given
    readers::owned_file csv;        // none unless -c was given
    readers::owned_file json;       // none unless -j was given
    readers::owned_file pairs_list; // none unless --pairs was given
    const char* reference_path;
    const char* processed_path;
    const char* results_path;
    const char* flags_path;
    const char* csv_path;
    const char* json_path;
    const char* trace_path;   // nullptr unless -p was given
    const char* picture_path; // nullptr unless -g was given
    const char* pairs_path;   // nullptr unless --pairs was given
    output_slot results_out;
    output_slot csv_out;
    output_slot json_out;
    output_slot trace_out;
    output_slot picture_out;
    // -r, -b, -k, --threads, -d, --tag, -w and --resolution, each checked once read
    // (src/run/shared_options.h, as the module's arguments are); fs is -1 until -r is read.
    run::run_options options;
    bool quiet; // -q: nothing on the console but a failure's message
    double lock_timeout_s = DEFAULT_LOCK_TIMEOUT_S; // --lock-timeout
    int argc;
    const char* const* argv;
    // --pairs: the pairs of the list, read whole before any output is created; the one whose
    // files clash with an output, when that refused the command line.
    std::vector<listed_pair> pairs;
    const listed_pair* clashing_pair;
};

} // namespace lorvenk::app
