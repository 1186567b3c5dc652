#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "across_runs/baseline_check.h"
#include "across_runs/run_groups.h"
#include "outputs/replaced_file.h"

namespace lorvenk::across_runs {

// The option values the commands over records share.

// A tag name: letters, digits, '_' and '-'.
bool is_tag_name(const char* text);

// --by: a tag name or "processed-folder", added to the groupings given before it.
bool read_grouping(const char* value, grouping_list& by);

// --tolerance: decimal numbers of 0 or more, separated by commas.
bool read_tolerances(const char* text, std::vector<double>& out);

// The messages of values these readers refuse.
extern const char* const GROUPING_FAULT;
extern const char* const TOLERANCE_FAULT;
extern const char* const KEY_FAULT;
// "Incorrect figure specified: --figure takes gain_db, ...": the figures of the record field
// table.
std::string figure_fault();

// The help of --figure: "    --figure NAME          - ", `lead` and the figures, the default
// named, wrapped at 90 columns under the descriptions.
std::string figure_help(const char* lead);

// The message refusing an output that is one of the inputs, compared by device and inode
// ("-" is standard input among the inputs, standard output as the output: a regular file it
// was redirected to); empty where it is none of them. `what` names the output: "The page".
std::string input_clash(const char* output, const std::vector<const char*>& inputs,
                        const char* what);

// Writes `bytes` as the whole of `path`: a regular file through a temporary one renamed over
// it, a device or FIFO where it is; "-" is standard output.
bool write_whole_output(const char* path, const std::string& bytes);

// The same written as it is made: `text` is handed to the file a part at a time, so that a
// large file is never held whole. Without a file (`file` nullptr) the text is kept whole.
struct whole_output {
    std::string text;
    std::FILE* file;
    bool to_stdout;
    bool failed;
    outputs::replaced_file replacement;
};

// Opens `path` as write_whole_output writes it; false where it cannot be opened.
bool open_whole_output(const char* path, whole_output& out);
// Hands the text made so far to the file once there is a part's worth of it.
void spill_whole_output(whole_output& out);
// Writes what is left and puts the file in place; false where any write failed.
bool close_whole_output(whole_output& out);

} // namespace lorvenk::across_runs
