#include "across_runs/record_scan.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

namespace lorvenk::across_runs {

namespace {

// Values nested deeper than this are left to the full parser.
constexpr int MAX_DEPTH = 64;

struct cursor {
    const char* at;
    const char* end;
};

void skip_space(cursor& c) {
    while (c.at < c.end && (*c.at == ' ' || *c.at == '\t' || *c.at == '\n' || *c.at == '\r')) {
        ++c.at;
    }
}

bool take(cursor& c, char wanted) {
    skip_space(c);
    if (c.at < c.end && *c.at == wanted) {
        ++c.at;
        return true;
    }
    return false;
}

bool next_is(cursor& c, char wanted) {
    skip_space(c);
    return c.at < c.end && *c.at == wanted;
}

// A string of printable ASCII without escapes: one whose text is its bytes.
bool scan_plain_string(cursor& c, std::string_view& text) {
    if (!take(c, '"')) {
        return false;
    }
    const char* start = c.at;
    const auto* quote =
        static_cast<const char*>(std::memchr(start, '"', static_cast<std::size_t>(c.end - start)));
    if (quote == nullptr) {
        return false;
    }
    // Every byte before the quote, at once: none may be an escape, a control or non-ASCII.
    bool plain = true;
    for (const char* p = start; p < quote; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        plain &= byte != '\\' && byte >= 0x20 && byte < 0x80;
    }
    if (!plain) {
        return false;
    }
    text = std::string_view(start, static_cast<std::size_t>(quote - start));
    c.at = quote + 1;
    return true;
}

bool is_digit(const cursor& c) {
    return c.at < c.end && *c.at >= '0' && *c.at <= '9';
}

void skip_digits(cursor& c) {
    while (is_digit(c)) {
        ++c.at;
    }
}

// A number as JSON writes it. `integer`: no fraction and no exponent, as the full parser
// tells an integer from a float; `exponent`, where given: whether it has one.
bool scan_number(cursor& c, std::string_view& text, bool& integer, bool* exponent = nullptr) {
    skip_space(c);
    const char* start = c.at;
    if (c.at < c.end && *c.at == '-') {
        ++c.at;
    }
    if (c.at < c.end && *c.at == '0') {
        ++c.at;
    } else if (is_digit(c)) {
        skip_digits(c);
    } else {
        return false;
    }
    integer = true;
    if (exponent != nullptr) {
        *exponent = false;
    }
    if (c.at < c.end && *c.at == '.') {
        integer = false;
        ++c.at;
        if (!is_digit(c)) {
            return false;
        }
        skip_digits(c);
    }
    if (c.at < c.end && (*c.at == 'e' || *c.at == 'E')) {
        integer = false;
        if (exponent != nullptr) {
            *exponent = true;
        }
        ++c.at;
        if (c.at < c.end && (*c.at == '+' || *c.at == '-')) {
            ++c.at;
        }
        if (!is_digit(c)) {
            return false;
        }
        skip_digits(c);
    }
    text = std::string_view(start, static_cast<std::size_t>(c.at - start));
    return true;
}

// A number's value as a double, as the full parser gives it: an integer is exact as long as
// a double holds it, and rounded to the nearest one beyond (its -0 is the integer 0).
// The value of a number of at most 15 significant digits and a power of ten up to 22 away:
// both the digits and the power are exact doubles, so one multiplication or division rounds
// the exact value once, as a full conversion does. False for any other number.
bool exact_decimal(std::string_view text, double& value) {
    static constexpr double POWERS[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    std::size_t at = 0;
    const bool negative = text[0] == '-';
    at += negative ? 1 : 0;
    std::uint64_t digits = 0;
    int count = 0;
    int power = 0;
    bool fraction = false;
    for (; at < text.size(); ++at) {
        const char ch = text[at];
        if (ch == '.') {
            fraction = true;
            continue;
        }
        if (ch < '0' || ch > '9') {
            break; // the exponent
        }
        if (digits > 0 || ch != '0') {
            if (++count > 15) {
                return false;
            }
        }
        digits = digits * 10 + static_cast<std::uint64_t>(ch - '0');
        power -= fraction ? 1 : 0;
    }
    if (at < text.size()) {
        int exponent = 0;
        const auto [end, error] =
            std::from_chars(text.data() + at + 1 + (text[at + 1] == '+' ? 1 : 0),
                            text.data() + text.size(), exponent);
        if (error != std::errc() || end != text.data() + text.size()) {
            return false;
        }
        power += exponent;
    }
    if (power < -22 || power > 22) {
        return false;
    }
    const auto exact = static_cast<double>(digits);
    value = power < 0 ? exact / POWERS[-power] : exact * POWERS[power];
    value = negative ? -value : value;
    return true;
}

bool scan_double(cursor& c, double& value) {
    std::string_view text;
    bool integer = false;
    if (!scan_number(c, text, integer)) {
        return false;
    }
    if (exact_decimal(text, value)) {
        if (integer && value == 0.0) {
            value = 0.0;
        }
        return true;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
        return false;
    }
    if (integer && value == 0.0) {
        value = 0.0;
    }
    return true;
}

// A number whose value is not read: the full parser refuses one beyond the range of a double
// all the same. One without an exponent and of fewer than 309 characters never is.
bool scan_any_number(cursor& c) {
    const cursor start = c;
    std::string_view text;
    bool integer = false;
    bool exponent = false;
    if (!scan_number(c, text, integer, &exponent)) {
        return false;
    }
    if (text.size() < 309 && !exponent) {
        return true;
    }
    c = start;
    double value = 0.0;
    return scan_double(c, value);
}

bool scan_literal(cursor& c, const char* word) {
    skip_space(c);
    const std::size_t len = std::strlen(word);
    if (static_cast<std::size_t>(c.end - c.at) < len || std::memcmp(c.at, word, len) != 0) {
        return false;
    }
    c.at += len;
    return true;
}

bool skip_value(cursor& c, int depth);

// The members of an object or the items of an array, from after its opening bracket.
bool skip_members(cursor& c, char close, bool keyed, int depth) {
    if (take(c, close)) {
        return true;
    }
    do {
        std::string_view key;
        if (keyed && (!scan_plain_string(c, key) || !take(c, ':'))) {
            return false;
        }
        if (!skip_value(c, depth + 1)) {
            return false;
        }
    } while (take(c, ','));
    return take(c, close);
}

bool skip_value(cursor& c, int depth) {
    if (depth > MAX_DEPTH) {
        return false;
    }
    skip_space(c);
    if (c.at == c.end) {
        return false;
    }
    std::string_view text;
    switch (*c.at) {
    case '"':
        return scan_plain_string(c, text);
    case '{':
        ++c.at;
        return skip_members(c, '}', true, depth);
    case '[':
        ++c.at;
        return skip_members(c, ']', false, depth);
    case 't':
        return scan_literal(c, "true");
    case 'f':
        return scan_literal(c, "false");
    case 'n':
        return scan_literal(c, "null");
    default:
        return scan_any_number(c);
    }
}

// Calls `member(key)` for every member of an object, which reads the member's value.
template <typename read_member> bool scan_object(cursor& c, read_member member) {
    if (!take(c, '{')) {
        return false;
    }
    if (take(c, '}')) {
        return true;
    }
    do {
        std::string_view key;
        if (!scan_plain_string(c, key) || !take(c, ':') || !member(key)) {
            return false;
        }
    } while (take(c, ','));
    return take(c, '}');
}

// A figure: a number, null, or "-inf"; any other string is not one.
bool scan_figure(cursor& c, recorded_figure& figure) {
    figure = recorded_figure{true, false, 0.0};
    if (next_is(c, 'n')) {
        return scan_literal(c, "null");
    }
    if (next_is(c, '"')) {
        std::string_view text;
        if (!scan_plain_string(c, text) || text != std::string_view("-inf")) {
            return false;
        }
        figure.exists = true;
        figure.value = -HUGE_VAL;
        return true;
    }
    figure.exists = true;
    double value = 0.0;
    const bool read = scan_double(c, value);
    figure.value = value;
    return read;
}

// The figures' names, as band_figure_name gives them.
struct figure_name_list {
    std::string_view names[MAX_BAND_FIGURES];
    int count = band_figure_count();
    figure_name_list() {
        for (int f = 0; f < count; ++f) {
            names[f] = band_figure_name(static_cast<band_figure>(f));
        }
    }
};

bool scan_band(cursor& c, recorded_band& band) {
    static const figure_name_list figures;
    const std::string_view* figure_names = figures.names;
    const int figure_count = figures.count;
    band = recorded_band{};
    bool has_number = false;
    bool has_low = false;
    bool has_high = false;
    const bool read = scan_object(c, [&](std::string_view key) {
        if (key == std::string_view("band")) {
            std::string_view text;
            bool integer = false;
            long long number = -1;
            if (has_number || !scan_number(c, text, integer) || !integer) {
                return false;
            }
            const auto [end, error] =
                std::from_chars(text.data(), text.data() + text.size(), number);
            if (error != std::errc() || end != text.data() + text.size() || number < 0 ||
                number > 1000000) {
                return false;
            }
            band.band = static_cast<int>(number);
            has_number = true;
            return true;
        }
        const bool low = key == std::string_view("low_hz");
        if (low || key == std::string_view("high_hz")) {
            bool& seen = low ? has_low : has_high;
            if (seen) {
                return false;
            }
            seen = true;
            double edge = 0.0;
            const bool read = scan_double(c, edge);
            (low ? band.low_hz : band.high_hz) = edge;
            return read;
        }
        for (int f = 0; f < figure_count; ++f) {
            if (key == figure_names[f]) {
                return !band.figure[f].present && scan_figure(c, band.figure[f]);
            }
        }
        return skip_value(c, 2);
    });
    return read && has_number && has_low && has_high && band.figure[0].present;
}

bool scan_bands(cursor& c, recorded_run& run) {
    if (!take(c, '[')) {
        return false;
    }
    if (take(c, ']')) {
        return true;
    }
    // Gathered apart, so that the run's list is allocated once, at its size.
    thread_local std::vector<recorded_band> bands;
    bands.clear();
    do {
        recorded_band band{};
        if (!scan_band(c, band)) {
            return false;
        }
        bands.push_back(band);
    } while (take(c, ','));
    run.bands.assign(bands.begin(), bands.end());
    return take(c, ']');
}

bool scan_tags(cursor& c, recorded_run& run) {
    if (next_is(c, 'n')) {
        return scan_literal(c, "null");
    }
    return scan_object(c, [&](std::string_view key) {
        std::string_view value;
        if (!scan_plain_string(c, value)) {
            return false;
        }
        for (const record_tag& tag : run.tags) {
            if (tag.key == key) {
                return false; // a key given twice: its last value counts
            }
        }
        run.tags.push_back(record_tag{std::string(key), std::string(value)});
        return true;
    });
}

// An optional text field: null leaves `out` empty.
bool scan_optional_text(cursor& c, shared_text& out) {
    if (next_is(c, 'n')) {
        return scan_literal(c, "null");
    }
    std::string_view text;
    if (!scan_plain_string(c, text)) {
        return false;
    }
    out = shared_text(text);
    return true;
}

bool scan_text(cursor& c, std::string& out) {
    std::string_view text;
    if (!scan_plain_string(c, text)) {
        return false;
    }
    out.assign(text);
    return true;
}

// The channel: a whole number from 1 (null: none named).
bool scan_channel(cursor& c, int& channel) {
    if (next_is(c, 'n')) {
        return scan_literal(c, "null");
    }
    std::string_view text;
    bool integer = false;
    long long number = 0;
    if (!scan_number(c, text, integer) || !integer) {
        return false;
    }
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size() || number < 1 ||
        number > 1000000) {
        return false;
    }
    channel = static_cast<int>(number);
    return true;
}

// The rate: a number above 0 (null: unknown).
bool scan_rate(cursor& c, double& fs) {
    if (next_is(c, 'n')) {
        return scan_literal(c, "null");
    }
    return scan_double(c, fs) && fs > 0.0;
}

enum class record_field {
    reference,
    processed,
    tool,
    version,
    band_preset,
    channel,
    fs,
    tags,
    bands,
    other
};
constexpr int RECORD_FIELD_COUNT = 9;
constexpr std::string_view RECORD_FIELD_NAMES[RECORD_FIELD_COUNT] = {
    "reference", "processed", "tool", "version", "band_preset", "channel", "fs", "tags", "bands"};

record_field field_named(std::string_view key) {
    for (int f = 0; f < RECORD_FIELD_COUNT; ++f) {
        if (key == RECORD_FIELD_NAMES[f]) {
            return static_cast<record_field>(f);
        }
    }
    return record_field::other;
}

} // namespace

bool scan_record(std::string_view line, recorded_run& run) {
    cursor c{line.data(), line.data() + line.size()};
    bool seen[RECORD_FIELD_COUNT] = {};
    const bool read = scan_object(c, [&](std::string_view key) {
        const record_field field = field_named(key);
        if (field == record_field::other) {
            return skip_value(c, 1);
        }
        bool& once = seen[static_cast<int>(field)];
        if (once) {
            return false; // a field given twice: its last value counts
        }
        once = true;
        switch (field) {
        case record_field::reference:
            return scan_text(c, run.reference);
        case record_field::processed:
            return scan_text(c, run.processed);
        case record_field::tool:
            return scan_optional_text(c, run.tool);
        case record_field::version:
            return scan_optional_text(c, run.version);
        case record_field::band_preset:
            return scan_optional_text(c, run.band_preset);
        case record_field::channel:
            return scan_channel(c, run.channel);
        case record_field::fs:
            return scan_rate(c, run.fs);
        case record_field::tags:
            return scan_tags(c, run);
        case record_field::bands:
            return scan_bands(c, run);
        case record_field::other:
            break;
        }
        return false;
    });
    skip_space(c);
    return read && c.at == c.end && seen[static_cast<int>(record_field::reference)] &&
           seen[static_cast<int>(record_field::processed)] &&
           seen[static_cast<int>(record_field::bands)];
}

} // namespace lorvenk::across_runs
