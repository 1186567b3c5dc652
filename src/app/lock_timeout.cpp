#include "app/lock_timeout.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "run/whole_number.h"

using namespace lorvenk::run;

namespace lorvenk::app {

bool read_lock_timeout(const char* text, double& seconds) {
    const char* point = std::strchr(text, '.');
    const std::string whole =
        point != nullptr ? std::string(text, static_cast<std::size_t>(point - text)) : text;
    std::int64_t n = 0;
    if (!read_whole_number(whole.c_str(), MAX_LOCK_TIMEOUT_S, n)) {
        return false;
    }
    double fraction = 0.0;
    if (point != nullptr) {
        if (point[1] == '\0') {
            return false;
        }
        double scale = 0.1;
        for (const char* p = point + 1; *p != '\0'; ++p) {
            if (*p < '0' || *p > '9') {
                return false;
            }
            // For "0.25" this adds 2 tenths, then 5 hundredths.
            fraction += (*p - '0') * scale;
            scale *= 0.1;
        }
    }
    seconds = static_cast<double>(n) + fraction;
    // Tested again because the fraction can pass the limit: "86400.5" is refused here.
    return seconds <= MAX_LOCK_TIMEOUT_S;
}

} // namespace lorvenk::app
