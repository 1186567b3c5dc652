#pragma once

namespace lorvenk::app {

// How long a run waits for the locks of its results, CSV and JSON files, in seconds.
constexpr double DEFAULT_LOCK_TIMEOUT_S = 60.0;
constexpr int MAX_LOCK_TIMEOUT_S = 86400;

// Reads the value of --lock-timeout: decimal digits, optionally a point and more digits
// ("0", "2", "0.25"), from 0 to MAX_LOCK_TIMEOUT_S. False for anything else.
bool read_lock_timeout(const char* text, double& seconds);

} // namespace lorvenk::app
