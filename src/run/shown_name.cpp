#include "run/shown_name.h"

namespace {

void append_octal(std::string& out, unsigned char byte) {
    out += '\\';
    out += static_cast<char>('0' + (byte >> 6));
    out += static_cast<char>('0' + ((byte >> 3) & 7));
    out += static_cast<char>('0' + (byte & 7));
}

} // namespace

void append_shown_name(std::string& out, const char* name) {
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const auto next = static_cast<unsigned char>(p[1]);
        switch (byte) {
        case '\n':
            out += "\\n";
            continue;
        case '\r':
            out += "\\r";
            continue;
        case '\t':
            out += "\\t";
            continue;
        case '\\':
            out += "\\\\";
            continue;
        }
        if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080 to U+009F
            append_octal(out, byte);
            append_octal(out, next);
            ++p;
        } else if (byte < 0x20 || byte == 0x7F) {
            append_octal(out, byte);
        } else {
            out += *p;
        }
    }
}

std::string shown_name(const char* name) {
    std::string out;
    append_shown_name(out, name);
    return out;
}
