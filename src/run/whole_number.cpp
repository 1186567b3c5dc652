#include "run/whole_number.h"

namespace lorvenk::run {

bool read_whole_number(const char* text, std::int64_t limit, std::int64_t& out) {
    if (text[0] == '\0') {
        return false;
    }
    std::int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        value = 10 * value + (*p - '0');
        if (value > limit) {
            return false;
        }
    }
    out = value;
    return true;
}

} // namespace lorvenk::run
