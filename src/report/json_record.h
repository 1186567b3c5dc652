#pragma once

#include <string>

#include "run/measured_bands.h"
#include "report/run_record.h"

// The tool as a JSON record names it.
constexpr const char* TOOL_NAME = "lorvenk";
extern const char* const TOOL_VERSION;

// One JSON object on one line, ending in "\n": tool, version, reference, processed, vad (null
// without a flag file), fs, frames_read, frames_analysed, selection ("all" or "active") and
// bands, one object per band listed in the text entry with the same numbers as the CSV row.
std::string format_json_line(const run_record& run, const measured_bands& bands);

// `text` as a JSON string literal. Valid UTF-8 is kept as it is; '"', '\\' and control
// characters are escaped; every byte that is not part of a valid UTF-8 sequence becomes
// \u00XX (the byte read as Latin-1), so any path gives valid JSON.
void append_json_string(std::string& out, const char* text);
