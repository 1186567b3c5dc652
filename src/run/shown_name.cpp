#include "run/shown_name.h"

namespace lorvenk::run {

namespace {

// Hands the shown form of `name` to `put`, a byte at a time.
template <typename Put> void show_name(const char* name, Put put) {
    const auto octal = [&put](unsigned char byte) {
        put('\\');
        put(static_cast<char>('0' + (byte >> 6)));
        put(static_cast<char>('0' + ((byte >> 3) & 7)));
        put(static_cast<char>('0' + (byte & 7)));
    };
    for (const char* p = name; p != nullptr && *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        const auto next = static_cast<unsigned char>(p[1]);
        const char named = byte == '\n' ? 'n' : byte == '\r' ? 'r' : byte == '\t' ? 't' : '\0';
        if (named != '\0' || byte == '\\') {
            put('\\');
            put(named != '\0' ? named : '\\');
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) { // U+0080 to U+009F
            octal(byte);
            octal(next);
            ++p;
        } else if (byte < 0x20 || byte == 0x7F) {
            octal(byte);
        } else {
            put(*p);
        }
    }
}

} // namespace

void append_shown_name(std::string& out, const char* name) {
    show_name(name, [&out](char c) { out += c; });
}

std::string shown_name(const char* name) {
    std::string out;
    append_shown_name(out, name);
    return out;
}

void copy_shown_name(char* out, std::size_t size, const char* name) {
    std::size_t at = 0;
    show_name(name, [&](char c) {
        if (at + 1 < size) {
            out[at++] = c;
        }
    });
    if (size > 0) {
        out[at] = '\0';
    }
}

} // namespace lorvenk::run
