#pragma once

#include "lorvenk/lorvenk.h"

// The band upper edges of a -b list, in order.
struct band_list {
    float edges[LORVENK_BAND_SLOTS];  // 0 after the last
    int count;
};

// Reads a comma-separated list of 1 to LORVENK_BAND_SLOTS band upper edges into `bands`
// (the slots after the last edge are 0). Each item is a plain decimal number: digits with
// an optional fraction (at least one digit in all, "300", "3400.5", ".5", "8000."), and an
// optional exponent ("8e3", "1.5E+3"). No sign, no white space, no hex, no inf or nan, no empty
// item. The value is rounded to single precision and must be above 0 and finite there.
// False, with `bands` unspecified, for anything else.
bool parse_band_list(const char* text, band_list& bands);
