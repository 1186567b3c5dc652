#pragma once

#include <cstdio>

#include "app/option_table.h"

namespace lorvenk::app {

// What -h prints after the usage text: the options the usage text leaves out, one line each,
// and the exit statuses. The usage text itself stays as scripts have always seen it. Both are
// generated from the option table.
void write_further_options(std::FILE* out);

// The lines of the options of `options` that the usage text leaves out, in their order, the
// help aligned one column past the longest "-x, --name VALUE".
void write_option_lines(std::FILE* out, const option_spec* options, int count);

// What --version prints: "lorvenk" and the version.
void write_version(std::FILE* out);

} // namespace lorvenk::app
