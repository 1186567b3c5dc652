#pragma once

#include <cstdint>

namespace lorvenk::run {

// -d: a delay given in samples, or one to estimate within a range.
enum class delay_mode { none, given, estimate };

struct delay_option {
    delay_mode mode;
    std::int32_t samples;  // given: how far the processed signal runs behind the reference
    std::int32_t range_ms; // estimate: the search reaches this far either way
};

// Reads "N" (a whole number, signed or not), "auto" or "auto:MS" (MS from 1 to 10000);
// false for anything else, `out` then unchanged.
bool parse_delay_option(const char* value, delay_option& out);

} // namespace lorvenk::run
