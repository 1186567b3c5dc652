#pragma once

#include <string>
#include <vector>

#include "lorvenk/lorvenk.h"

namespace lorvenk::run {

// The band upper edges of a -b list, in order.
struct band_list {
    float edges[LORVENK_BAND_SLOTS]; // 0 after the last
    int count;
};

// Reads a comma-separated list of band upper edges, as many as it holds, into `edges`. Each
// item is a plain decimal number: digits with an optional fraction (at least one digit in
// all, "300", "3400.5", ".5", "8000."), and an optional exponent ("8e3", "1.5E+3"). No sign,
// no white space, no hex, no inf or nan, no empty item. False for anything else. Their
// values are judged by take_shared_option (run/shared_options.h).
bool read_band_edges(const char* text, std::vector<double>& edges);

// The same list read and judged as -b judges it: 1 to LORVENK_BAND_SLOTS edges, each above 0
// and finite once rounded to single precision, into `bands` (the slots after the last edge
// are 0). False, with `bands` unspecified, for anything else.
bool parse_band_list(const char* text, band_list& bands);

// The named tables -b takes in place of a list.
enum class band_preset { none, bark, octave, telephone };

// The preset called `text` ("bark", "octave" or "telephone"), else none.
band_preset band_preset_named(const char* text);

const char* band_preset_name(band_preset preset);

// The edges `preset` gives at `fs`: the preset's edges below half the rate, then half the rate
// itself where the preset goes on beyond it.
//   bark: the 24 critical bands, upper edges 100, 200, ... 12000, 15500 Hz;
//   octave: the base-10 octave bands, upper edges 1000 * 10^(0.3 x + 0.15), x = -3 ... 4;
//   telephone: 300, 3400 Hz and half the rate.
band_list preset_band_list(band_preset preset, float fs);

// The edges as a -b list that reads back as the same table: "100,200,5512.5".
std::string band_list_text(const band_list& bands);

// The edges rounded to 0.1 Hz, as a preset's are told: "177.8,354.8,707.9,8000".
std::string band_list_tenths_text(const band_list& bands);

} // namespace lorvenk::run
