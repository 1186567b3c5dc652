#pragma once

#include <cmath>
#include <string>

#include "outputs/append_format.h"

namespace lorvenk::across_runs {

// A figure with 6 decimals; one that rounds to zero shows no minus sign (a mean of -1e-9 dB is
// no fall).
inline void append_six_decimals(std::string& out, double value, bool sign = false) {
    const std::size_t start = out.size();
    outputs::append_format(out, sign ? "%+.6f" : "%.6f", value);
    if (out.compare(start, std::string::npos, "-0.000000") == 0) {
        out.resize(start);
        out += sign ? "+0.000000" : "0.000000";
    }
}

// A figure across runs in JSON as the records write theirs: 6 decimals, an infinity as the
// text "-inf" (or "inf"), since JSON has no number for it, and null for what does not exist.
inline void append_json_figure(std::string& out, bool exists, double value) {
    if (!exists || std::isnan(value)) {
        out += "null";
    } else if (std::isinf(value)) {
        out += value < 0 ? "\"-inf\"" : "\"inf\"";
    } else {
        append_six_decimals(out, value);
    }
}

// The same for a table or CSV: 6 decimals (`sign`: with a + before a positive one), "-inf"
// or "inf", and `missing` for what does not exist.
inline void append_figure_text(std::string& out, bool exists, double value, const char* missing,
                               bool sign = false) {
    if (!exists || std::isnan(value)) {
        out += missing;
    } else if (std::isinf(value)) {
        out += value < 0 ? "-inf" : (sign ? "+inf" : "inf");
    } else {
        append_six_decimals(out, value, sign);
    }
}

} // namespace lorvenk::across_runs
