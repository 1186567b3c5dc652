#include "run/band_list.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "run/shared_options.h"

namespace lorvenk::run {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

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

constexpr float BARK_EDGES[] = {100,  200,  300,  400,  510,  630,  770,   920,
                                1080, 1270, 1480, 1720, 2000, 2320, 2700,  3150,
                                3700, 4400, 5300, 6400, 7700, 9500, 12000, 15500};
constexpr int OCTAVE_COUNT = 8;
constexpr float TELEPHONE_EDGES[] = {300, 3400, INFINITY}; // the last: beyond every rate

// Adds `edge` when it lies below half the rate; the first edge at or above it adds half the
// rate instead, and ends the list.
bool add_preset_edge(band_list& bands, float edge, float fs) {
    const double half = static_cast<double>(fs) * 0.5;
    const bool below = static_cast<double>(edge) < half;
    bands.edges[bands.count] = below ? edge : static_cast<float>(half);
    ++bands.count;
    return below;
}

} // namespace

band_preset band_preset_named(const char* text) {
    for (const band_preset preset :
         {band_preset::bark, band_preset::octave, band_preset::telephone}) {
        if (std::strcmp(text, band_preset_name(preset)) == 0) {
            return preset;
        }
    }
    return band_preset::none;
}

const char* band_preset_name(band_preset preset) {
    switch (preset) {
    case band_preset::none:
        break;
    case band_preset::bark:
        return "bark";
    case band_preset::octave:
        return "octave";
    case band_preset::telephone:
        return "telephone";
    }
    return "";
}

band_list preset_band_list(band_preset preset, float fs) {
    float octave_edges[OCTAVE_COUNT];
    for (int j = 0; j < OCTAVE_COUNT; ++j) {
        octave_edges[j] = static_cast<float>(1000.0 * std::pow(10.0, 0.3 * (j - 3) + 0.15));
    }
    const float* edges = nullptr;
    int count = 0;
    switch (preset) {
    case band_preset::none:
        break;
    case band_preset::bark:
        edges = BARK_EDGES;
        count = static_cast<int>(std::size(BARK_EDGES));
        break;
    case band_preset::octave:
        edges = octave_edges;
        count = OCTAVE_COUNT;
        break;
    case band_preset::telephone:
        edges = TELEPHONE_EDGES;
        count = static_cast<int>(std::size(TELEPHONE_EDGES));
        break;
    }
    band_list bands{};
    for (int j = 0; j < count && add_preset_edge(bands, edges[j], fs); ++j) {
    }
    return bands;
}

bool read_band_edges(const char* text, std::vector<double>& edges) {
    edges.clear();
    const char* p = text;
    for (;;) {
        const int len = decimal_number_length(p);
        if (len == 0 || (p[len] != ',' && p[len] != '\0')) {
            return false;
        }
        char* end = nullptr;
        const double value = std::strtod(p, &end);
        if (end != p + len) {
            return false;
        }
        edges.push_back(value);
        p += len;
        if (*p == '\0') {
            return true;
        }
        ++p; // the comma; an item must follow it
    }
}

bool parse_band_list(const char* text, band_list& bands) {
    given_options given;
    given.bands_given = true;
    run_options options;
    if (!read_band_edges(text, given.band_edges) ||
        take_shared_option(shared_option::bands, given, options).kind != fault::none) {
        return false;
    }
    bands = options.bands;
    return true;
}

std::string band_list_text(const band_list& bands) {
    std::string out;
    for (int j = 0; j < bands.count; ++j) {
        char digits[32];
        const std::to_chars_result end =
            std::to_chars(digits, digits + sizeof digits, bands.edges[j]);
        if (j > 0) {
            out += ',';
        }
        out.append(digits, end.ptr);
    }
    return out;
}

std::string band_list_tenths_text(const band_list& bands) {
    std::string out;
    for (int j = 0; j < bands.count; ++j) {
        char digits[48];
        std::snprintf(digits, sizeof digits, "%s%.1f", j > 0 ? "," : "",
                      static_cast<double>(bands.edges[j]));
        std::string item(digits);
        if (item.size() >= 2 && item.compare(item.size() - 2, 2, ".0") == 0) {
            item.resize(item.size() - 2); // a whole number of Hz, as the tables give it
        }
        out += item;
    }
    return out;
}

} // namespace lorvenk::run
