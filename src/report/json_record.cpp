#include "report/json_record.h"

#include "report/append_format.h"
#include "report/utf8_sequence.h"

#ifndef LORVENK_VERSION
#define LORVENK_VERSION "unknown"
#endif

const char* const TOOL_VERSION = LORVENK_VERSION;

// `text` has to end in a zero byte, which is the only thing that stops the loop.
void append_json_string(std::string& out, const char* text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    while (*p != 0) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int len = utf8_multibyte_length(p);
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
    if (run.channel > 0) {
        append_format(out, ",\"channel\":%d", run.channel);
    }
    out += ",\"fs\":";
    append_finite_number(out, "null", "%.9g", static_cast<double>(run.fs));
    append_format(out, ",\"frames_read\":%ld,\"frames_analysed\":%ld",
                  static_cast<long>(bands.frames_read), static_cast<long>(bands.frames_analysed));
    out += run.flags_path != nullptr ? ",\"selection\":\"active\"" : ",\"selection\":\"all\"";
    if (run.delay_given) {
        append_format(out, ",\"delay_samples\":%ld", static_cast<long>(run.delay_samples));
    } else {
        out += ",\"delay_samples\":null";
    }
    if (run.delay_estimated) {
        append_format(out, ",\"delay_confidence\":%.9g",
                      static_cast<double>(run.delay_confidence));
    } else {
        out += ",\"delay_confidence\":null";
    }
    out += ",\"bands\":[";
    for (int b = 0; b < bands.listed; ++b) {
        const lorvenk_band& r = bands.band[b];
        append_format(out, b == 0 ? "{\"band\":%d" : ",{\"band\":%d", r.band);
        out += ",\"low_hz\":";
        append_finite_number(out, "null", "%.9g", static_cast<double>(r.low_hz));
        out += ",\"high_hz\":";
        append_finite_number(out, "null", "%.9g", static_cast<double>(r.high_hz));
        out += ",\"ratio\":";
        append_finite_number(out, "null", "%.9g", static_cast<double>(r.ratio));
        out += ",\"gain_db\":";
        append_finite_number(out, "null", "%.6f", r.gain_db);
        out += ",\"change_percent\":";
        append_finite_number(out, "null", "%.2f", r.change_percent);
        const lorvenk_band_detail& d = bands.detail[b];
        out += ",\"ratio_precise\":";
        append_finite_number(out, "null", "%.17g", d.ratio_precise);
        out += ",\"gain_db_precise\":";
        append_finite_number(out, "null", "%.6f", d.gain_db_precise);
        out += ",\"ref_level_dbfs\":";
        append_finite_number(out, "null", "%.6f", d.ref_level_dbfs);
        out += ",\"proc_level_dbfs\":";
        append_finite_number(out, "null", "%.6f", d.proc_level_dbfs);
        append_format(out, ",\"ref_floor_frames\":%ld", static_cast<long>(d.ref_floor_frames));
        out += '}';
    }
    out += "]}\n";
    return out;
}
