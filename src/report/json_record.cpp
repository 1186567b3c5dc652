#include "report/json_record.h"

#include <cmath>

#include "report/append_format.h"

#ifndef LORVENK_VERSION
#define LORVENK_VERSION "unknown"
#endif

const char* const TOOL_VERSION = LORVENK_VERSION;

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the valid UTF-8 sequence of two or more bytes at `p`, or 0 when there is none.
// Overlong forms, surrogates and code points above U+10FFFF are not valid.
int multibyte_length(const unsigned char* p) {
    const unsigned char c = p[0];
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    int len = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (p[1] < low || p[1] > high) {
        return 0;
    }
    for (int i = 2; i < len; ++i) {
        if (!is_continuation(p[i])) {
            return 0;
        }
    }
    return len;
}

void append_json_number(std::string& out, const char* format, double value) {
    if (std::isfinite(value)) {
        append_format(out, format, value);
    } else {
        out += "null";
    }
}

} // namespace

void append_json_string(std::string& out, const char* text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int len = multibyte_length(p);
            if (len > 0) {
                out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
                p += len;
            } else {
                append_format(out, "\\u%04x", static_cast<unsigned>(c));
                ++p;
            }
            continue;
        }
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                append_format(out, "\\u%04x", static_cast<unsigned>(c));
            } else {
                out += static_cast<char>(c);
            }
        }
        ++p;
    }
    out += '"';
}

std::string format_json_line(const run_record& run, const measured_bands& bands) {
    std::string out = "{\"tool\":";
    append_json_string(out, TOOL_NAME);
    out += ",\"version\":";
    append_json_string(out, TOOL_VERSION);
    out += ",\"reference\":";
    append_json_string(out, run.reference_path);
    out += ",\"processed\":";
    append_json_string(out, run.processed_path);
    out += ",\"vad\":";
    if (run.flags_path != nullptr) {
        append_json_string(out, run.flags_path);
    } else {
        out += "null";
    }
    out += ",\"fs\":";
    append_json_number(out, "%.9g", static_cast<double>(run.fs));
    append_format(out, ",\"frames_read\":%ld,\"frames_analysed\":%ld",
                  static_cast<long>(bands.frames_read), static_cast<long>(bands.frames_analysed));
    out += run.flags_path != nullptr ? ",\"selection\":\"active\"" : ",\"selection\":\"all\"";
    out += ",\"bands\":[";
    for (int b = 0; b < bands.listed; ++b) {
        const lorvenk_band& r = bands.band[b];
        append_format(out, b == 0 ? "{\"band\":%d" : ",{\"band\":%d", r.band);
        out += ",\"low_hz\":";
        append_json_number(out, "%.9g", static_cast<double>(r.low_hz));
        out += ",\"high_hz\":";
        append_json_number(out, "%.9g", static_cast<double>(r.high_hz));
        out += ",\"ratio\":";
        append_json_number(out, "%.9g", static_cast<double>(r.ratio));
        out += ",\"gain_db\":";
        append_json_number(out, "%.6f", r.gain_db);
        out += ",\"change_percent\":";
        append_json_number(out, "%.2f", r.change_percent);
        out += '}';
    }
    out += "]}\n";
    return out;
}
