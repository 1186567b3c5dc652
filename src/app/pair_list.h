#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "outputs/run_tags.h"
#include "run/run_fault.h"

namespace lorvenk::app {

// One pair of a list given with --pairs: its line and its files as the line gives them.
struct listed_pair {
    int line; // from 1
    std::string reference;
    std::string processed;
    std::string flags;                  // empty: no flag file
    std::vector<outputs::run_tag> tags; // the line's own, in its order, each key once
    std::vector<std::string> tag_words; // the same as the line gives them, KEY=VALUE
};

// Reads a list of pairs from `in` to its end: a line holds a reference, a processed file,
// optionally a flag file ("-" for none), and then optionally tags of the pair, KEY=VALUE each,
// all separated by tabs (a carriage return before the newline is dropped); empty lines and
// lines that start with '#' are skipped. A line of another form, an empty file name, "-" as
// a signal (standard input cannot feed many runs), or a malformed or repeated tag is
// fault::bad_pair_line with its number; a read error is fault::read_pairs. `path` names the
// list in them.
run::run_fault read_pair_list(std::FILE* in, const char* path, std::vector<listed_pair>& pairs);

// The same from the list's text.
run::run_fault parse_pair_list(const std::string& text, const char* path,
                               std::vector<listed_pair>& pairs);

} // namespace lorvenk::app
