#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace lorvenk::outputs {

// Appends one printf-style formatted text to `out`, whole: a text longer than the buffer on
// the stack (a number such as 1e300 in "%f", a long name) is formatted again into `out`
// itself, grown to its length.
template <std::size_t CAPACITY = 256>
[[gnu::format(printf, 2, 0)]] inline void append_vformat(std::string& out, const char* format,
                                                         va_list values) {
    char line[CAPACITY];
    va_list again;
    va_copy(again, values);
    const int len = std::vsnprintf(line, sizeof line, format, values);
    if (len > 0 && static_cast<std::size_t>(len) < sizeof line) {
        out.append(line, static_cast<std::size_t>(len));
    } else if (len > 0) {
        const std::size_t at = out.size();
        out.resize(at + static_cast<std::size_t>(len) + 1);
        std::vsnprintf(&out[at], static_cast<std::size_t>(len) + 1, format, again);
        out.resize(at + static_cast<std::size_t>(len));
    }
    va_end(again);
}

[[gnu::format(printf, 2, 3)]] inline void append_format(std::string& out, const char* format, ...) {
    va_list values;
    va_start(values, format);
    append_vformat(out, format, values);
    va_end(values);
}

// Appends one double in `format` when it is finite, else `missing`: a ratio or level that
// does not exist (no energy, no frame) is left out of a record, never printed as inf or nan.
[[gnu::format(printf, 3, 4)]] inline void
append_finite_number(std::string& out, const char* missing, const char* format, ...) {
    va_list values;
    va_start(values, format);
    va_list peek;
    va_copy(peek, values);
    const double value = va_arg(peek, double);
    va_end(peek);
    if (std::isfinite(value)) {
        append_vformat(out, format, values);
    } else {
        out += missing;
    }
    va_end(values);
}

} // namespace lorvenk::outputs
