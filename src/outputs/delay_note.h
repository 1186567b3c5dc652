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
    double drift_ppm = 0.0;         // and its drift; 0 where it holds
    std::int32_t drift_samples = 0; // the drift's change over the estimate's part
};

// "<prefix>%+d samples (%+.3f ms)", the milliseconds from the samples at the run's rate.
std::string format_delay(const char* prefix, const delay_note& delay);

// The console's line: "Delay: " and the delay, then ", confidence %.2f" for an estimate.
std::string format_delay_line(const delay_note& delay);

// Whether the delay drifted: the console and the entry then tell the drift too.
bool delay_drifts(const delay_note& delay);

// "<prefix>%+.2f ppm (%+d samples over the run)".
std::string format_drift(const char* prefix, const delay_note& delay);

} // namespace lorvenk::outputs
