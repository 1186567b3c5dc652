#pragma once

#include <cstdint>

namespace lorvenk::run {

// Reads a count or a size from the command line or the environment: decimal digits only, at
// least one, no sign and no spaces, at most `limit` (checked digit by digit, so it cannot
// overflow). False for anything else.
bool read_whole_number(const char* text, std::int64_t limit, std::int64_t& out);

} // namespace lorvenk::run
