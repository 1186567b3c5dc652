#pragma once

#include <string>

#include "across_runs/baseline_check.h"

namespace lorvenk::across_runs {

// The key of a record as one string that compares equal exactly for equal keys: its key
// fields, each with its length, and its band table.
std::string key_bytes(const recorded_run& run, const pairing_key& key);
// The same appended to `out`.
void append_key_bytes(std::string& out, const recorded_run& run, const pairing_key& key);

// The key of a record as the check names a pair by it, its parts separated by spaces: the
// reference, the processed file as given (its folder too, so that a person finds it),
// "channel N" where the record names a channel, and the key tags as NAME=VALUE (NAME alone for
// a tag it does not have).
std::string key_text(const recorded_run& run, const pairing_key& key);

// The same with the processed file's name alone where the key sets its folder aside: the key
// exactly, for a message about the key itself.
std::string exact_key_text(const recorded_run& run, const pairing_key& key);

// The --key parts, not in `key`, whose values differ between `a` and `b`, as --key takes
// them ("processed", "tags:rate"), separated by ", "; empty where none does.
std::string parts_telling_apart(const recorded_run& a, const recorded_run& b,
                                const pairing_key& key);

// --key: parts separated by commas, each "reference", "processed", "processed-name" or
// "channel", and last, optionally, "tags:NAME,NAME..." (each a tag name), which takes the
// rest. False for anything else, for a part given twice, and for "processed" beside
// "processed-name".
bool read_key(const char* text, pairing_key& key);

} // namespace lorvenk::across_runs
