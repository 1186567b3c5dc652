#include "run/delay_option.h"

#include <cstring>

#include "delay/delay_estimate.h"
#include "run/whole_number.h"

using namespace lorvenk::delay;

namespace lorvenk::run {

bool parse_delay_option(const char* value, delay_option& out) {
    constexpr const char* AUTO = "auto";
    const std::size_t auto_len = std::strlen(AUTO);
    if (std::strncmp(value, AUTO, auto_len) == 0) {
        const char* rest = value + auto_len;
        std::int64_t range = DELAY_DEFAULT_RANGE_MS;
        if (*rest == ':') {
            if (!read_whole_number(rest + 1, DELAY_MAX_RANGE_MS, range) ||
                range < DELAY_MIN_RANGE_MS) {
                return false;
            }
        } else if (*rest != '\0') {
            // "autox" ends here: a text that starts with the word is not tried as a number.
            return false;
        }
        out = delay_option{delay_mode::estimate, 0, static_cast<std::int32_t>(range)};
        return true;
    }
    const bool negative = value[0] == '-';
    const char* digits = value[0] == '-' || value[0] == '+' ? value + 1 : value;
    std::int64_t magnitude = 0;
    // INT32_MAX caps the magnitude for either sign, so the negation below fits in 32 bits.
    if (!read_whole_number(digits, INT32_MAX, magnitude)) {
        return false;
    }
    out = delay_option{delay_mode::given,
                       static_cast<std::int32_t>(negative ? -magnitude : magnitude), 0};
    return true;
}

} // namespace lorvenk::run
