#include "outputs/run_tags.h"

namespace lorvenk::outputs {

namespace {

bool is_key_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

} // namespace

bool is_tag_key(std::string_view key) {
    if (key.empty()) {
        return false;
    }
    for (const char c : key) {
        if (!is_key_char(c)) {
            return false;
        }
    }
    return true;
}

bool is_tag_value(std::string_view value) {
    return value.find_first_of(std::string_view("\n\0", 2)) == std::string_view::npos;
}

std::string tags_cell_text(const run_tag* tags, int count) {
    std::string text;
    for (int t = 0; t < count; ++t) {
        if (t > 0) {
            text += ';';
        }
        text += tags[t].key;
        text += '=';
        for (const char c : tags[t].value) {
            if (c == ';' || c == '\\') {
                text += '\\';
            }
            text += c;
        }
    }
    return text;
}

} // namespace lorvenk::outputs
