#pragma once

#include <cmath>
#include <string>

#include "outputs/append_format.h"

namespace lorvenk::across_runs {

// A figure across runs in JSON as the records write theirs: 6 decimals, an infinity as the
// text "-inf" (or "inf"), since JSON has no number for it, and null for what does not exist.
inline void append_json_figure(std::string& out, bool exists, double value) {
    if (!exists || std::isnan(value)) {
        out += "null";
    } else if (std::isinf(value)) {
        out += value < 0 ? "\"-inf\"" : "\"inf\"";
    } else {
        outputs::append_format(out, "%.6f", value);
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
        outputs::append_format(out, sign ? "%+.6f" : "%.6f", value);
    }
}

} // namespace lorvenk::across_runs
