#pragma once

#include <string>

#include "run/run_tag.h"

namespace lorvenk::outputs {

// A tag and its checks belong to the run (src/run/run_tag.h), which checks the tags given;
// the writers and the commands across runs name them here.
using run::is_tag_key;
using run::is_tag_value;
using run::run_tag;

// The tags as one CSV cell before its quoting: "k1=v1;k2=v2", with ';' and '\' in a value
// escaped by a '\'.
std::string tags_cell_text(const run_tag* tags, int count);

} // namespace lorvenk::outputs
