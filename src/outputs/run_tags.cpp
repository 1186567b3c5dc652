#include "outputs/run_tags.h"

namespace lorvenk::outputs {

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
