#pragma once

#include <cstdio>
#include <string>

// Appends one printf-style formatted number or short line to `out`.
template <typename... Values>
void append_format(std::string& out, const char* format, Values... values) {
    char line[256];
    const int len = std::snprintf(line, sizeof line, format, values...);
    if (len > 0) {
        out.append(line, static_cast<std::size_t>(len) < sizeof line ? static_cast<std::size_t>(len)
                                                                      : sizeof line - 1);
    }
}
