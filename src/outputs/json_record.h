#pragma once

#include <string>

#include "outputs/run_record.h"
#include "run/measured_bands.h"

#include "outputs/record_fields.h"

namespace lorvenk::outputs {

// One JSON object on one line, ending in "\n": the fields of record_fields.h (vad null without
// a flag file, channel only with one, selection "all" or "active"), then bands, one object per
// band listed in the text entry with the same numbers as the CSV row.
std::string format_json_line(const run_record& run, const run::measured_bands& bands);

// `text` as a JSON string literal. Valid UTF-8 is kept as it is; '"', '\\' and control
// characters are escaped; every byte that is not part of a valid UTF-8 sequence becomes
// \u00XX (the byte read as Latin-1), so any path gives valid JSON.
void append_json_string(std::string& out, const char* text);

} // namespace lorvenk::outputs
