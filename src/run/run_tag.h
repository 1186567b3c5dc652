#pragma once

#include <string>
#include <string_view>

namespace lorvenk::run {

// A tag of a run: a name the user gave it (codec=opus), written into its entry and records
// so that runs can be grouped and paired by it later.
struct run_tag {
    std::string key;
    std::string value;
};

// A tag's key: one or more letters, digits, '_' and '-'.
bool is_tag_key(std::string_view key);

// A tag's value: any text on one line (no newline, no NUL byte).
bool is_tag_value(std::string_view value);

} // namespace lorvenk::run
