#pragma once

namespace lorvenk::app {

// Reads a thread count as given to --threads or in LORVENK_THREADS: decimal digits only,
// 1 to LORVENK_MAX_THREADS. False for anything else.
bool read_thread_count(const char* text, int& threads);

} // namespace lorvenk::app
