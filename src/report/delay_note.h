#pragma once

#include <cstdint>
#include <string>

// The delay a run compensated (-d), for the console, the entry, the records and the picture.
struct delay_note {
    bool given;             // false without -d: nothing anywhere mentions a delay
    std::int32_t samples;   // how far the processed signal ran behind the reference
    float fs;
};

// "<prefix>%+d samples (%+.3f ms)", the milliseconds from the samples at the run's rate.
std::string format_delay(const char* prefix, const delay_note& delay);
