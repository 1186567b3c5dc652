#pragma once

#include <string>
#include <string_view>

namespace lorvenk::outputs {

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

// The tags as one CSV cell before its quoting: "k1=v1;k2=v2", with ';' and '\' in a value
// escaped by a '\'.
std::string tags_cell_text(const run_tag* tags, int count);

} // namespace lorvenk::outputs
