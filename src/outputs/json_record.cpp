#include "outputs/json_record.h"

#include "outputs/append_format.h"
#include "outputs/record_fields.h"
#include "outputs/utf8_sequence.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

void append_json_tags(std::string& out, const run_tag* tags, int count) {
    out += '{';
    for (int t = 0; t < count; ++t) {
        out += t == 0 ? "" : ",";
        append_json_string(out, tags[t].key.c_str());
        out += ':';
        append_json_string(out, tags[t].value.c_str());
    }
    out += '}';
}

// One field, led by its name; a field without a value that is left out when it has none
// writes nothing at all.
void append_json_field(std::string& out, const record_field& f, const field_value& v, bool first) {
    if (v.is == field_value::kind::nothing && f.omitted_when_nothing) {
        return;
    }
    out += first ? "\"" : ",\"";
    out += f.name;
    out += "\":";
    switch (v.is) {
    case field_value::kind::text:
        append_json_string(out, v.text);
        return;
    case field_value::kind::nothing:
        out += "null";
        return;
    case field_value::kind::number:
        append_field_number(out, "null", v);
        return;
    case field_value::kind::minus_infinity:
        append_json_string(out, "-inf");
        return;
    case field_value::kind::whole:
        append_format(out, "%ld", v.whole);
        return;
    case field_value::kind::truth:
        out += v.whole != 0 ? "true" : "false";
        return;
    case field_value::kind::tags:
        append_json_tags(out, v.tags, v.tag_count);
        return;
    }
}

void append_json_fields(std::string& out, record_field_list list, const run_record& run,
                        const measured_bands& bands, int band) {
    for (int i = 0; i < list.count; ++i) {
        append_json_field(out, list.fields[i], list.fields[i].value(run, bands, band), i == 0);
    }
}

} // namespace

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
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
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
    std::string out = "{";
    append_json_fields(out, run_record_fields(), run, bands, 0);
    out += ",\"bands\":[";
    for (int b = 0; b < bands.listed; ++b) {
        out += b == 0 ? "{" : ",{";
        append_json_fields(out, band_record_fields(), run, bands, b);
        out += '}';
    }
    out += "]}\n";
    return out;
}

} // namespace lorvenk::outputs
