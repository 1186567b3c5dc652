#include "app/band_list.h"

#include <cfloat>
#include <cstdlib>

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Length of the decimal number at `p` (see parse_band_list), or 0 when there is none.
int decimal_number_length(const char* p) {
    const char* q = p;
    int digits = 0;
    while (is_digit(*q)) {
        ++q;
        ++digits;
    }
    if (*q == '.') {
        ++q;
        while (is_digit(*q)) {
            ++q;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (*q == 'e' || *q == 'E') {
        const char* e = q + 1;
        if (*e == '+' || *e == '-') {
            ++e;
        }
        if (!is_digit(*e)) {
            return 0;
        }
        while (is_digit(*e)) {
            ++e;
        }
        q = e;
    }
    return static_cast<int>(q - p);
}

} // namespace

bool parse_band_list(const char* text, band_list& bands) {
    bands = band_list{};
    const char* p = text;
    for (int count = 0;; ++count) {
        // Reached with every slot full only when another item follows, so a list of exactly
        // LORVENK_BAND_SLOTS edges passes.
        if (count == LORVENK_BAND_SLOTS) {
            return false;
        }
        const int len = decimal_number_length(p);
        if (len == 0 || (p[len] != ',' && p[len] != '\0')) {
            return false;
        }
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        // strtod must stop where the scan did; in a locale with another decimal point it would
        // stop early at the dot. An overflow such as "1e999" becomes infinity and fails the
        // comparison.
        if (end != p + len || !(value <= static_cast<double>(FLT_MAX))) {
            return false;
        }
        const float edge = static_cast<float>(value);
        // Tested after rounding: "1e-60" is above 0 as a double but becomes 0 in single precision.
        if (!(edge > 0.0f)) {
            return false;
        }
        bands.edges[count] = edge;
        bands.count = count + 1;
        p += len;
        if (*p == '\0') {
            return true;
        }
        ++p;  // the comma; an item must follow it
    }
}
