#pragma once

#include <string_view>

#include "across_runs/recorded_run.h"

namespace lorvenk::across_runs {

// Reads `line` as one record the way parse_record does, in one pass and without building the
// JSON document, where the line is a plain record: strict JSON whose strings hold printable
// ASCII without escapes, each field of the record given once. True, with `run` filled as
// parse_record fills it (source and line aside); false, with `run` in any state, for every
// other line, which parse_record then reads or refuses with its reason.
bool scan_record(std::string_view line, recorded_run& run);

} // namespace lorvenk::across_runs
