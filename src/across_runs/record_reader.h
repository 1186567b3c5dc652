#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "across_runs/recorded_run.h"

namespace lorvenk::across_runs {

// How reading a records file ended.
enum class records_read {
    complete,   // every line was a record (or blank)
    malformed,  // a line is not a record: `line` and `reason` say which and why
    read_error, // the file could not be read to its end
};

struct records_outcome {
    records_read status;
    long line;          // the malformed line, from 1
    std::string reason; // what is wrong with it, for a message
};

// Reads `line` as one record. Fields this version does not know are passed over, and the
// figures added since the first version may be missing. False, with `reason` set, for
// anything that is not a JSON object with the reference, processed and bands of a run.
bool parse_record(const std::string& line, recorded_run& run, std::string& reason);

// Reads every line of `file` (named `source` in the records) and appends its records to
// `runs`. Blank lines are passed over. Stops at the first line that is not a record.
records_outcome read_records(std::FILE* file, const std::string& source,
                             std::vector<recorded_run>& runs);

} // namespace lorvenk::across_runs
