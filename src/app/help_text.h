#pragma once

#include <cstdio>

// What -h prints after the usage text: the options the usage text leaves out, one line each,
// and the exit statuses. The usage text itself stays as scripts have always seen it.
void write_further_options(std::FILE* out);

// What --version prints: "lorvenk" and the version.
void write_version(std::FILE* out);
