#pragma once

#include <cstdint>
#include <string>

namespace lorvenk::outputs {

// The delay a run compensated (-d), for the console, the entry, the records and the picture.
struct delay_note {
    bool given;           // false without -d: nothing anywhere mentions a delay
    std::int32_t samples; // how far the processed signal ran behind the reference
    float fs;
    bool estimated = false; // found by -d auto, with its confidence
    float confidence = 0.0f;
};

// "<prefix>%+d samples (%+.3f ms)", the milliseconds from the samples at the run's rate.
std::string format_delay(const char* prefix, const delay_note& delay);

// The console's line: "Delay: " and the delay, then ", confidence %.2f" for an estimate.
std::string format_delay_line(const delay_note& delay);

} // namespace lorvenk::outputs
