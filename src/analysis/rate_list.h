#pragma once

namespace lorvenk::analysis {

// Lists of rates as text, built at compile time from the arrays that hold them, so that a
// message or a help line names exactly the rates the measurement takes.

// A text of at most CAPACITY - 1 characters, built by appending.
template <int CAPACITY> struct fixed_text {
    char text[CAPACITY] = {};
    int length = 0;

    constexpr void append(const char* more) {
        for (int i = 0; more[i] != '\0' && length < CAPACITY - 1; ++i) {
            text[length++] = more[i];
        }
    }

    constexpr void append_whole(long value) {
        char digits[24] = {};
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        char reversed[24] = {};
        for (int i = 0; i < count; ++i) {
            reversed[i] = digits[count - 1 - i];
        }
        append(reversed);
    }
};

constexpr bool rate_among(float rate, const float* rates, int count) {
    for (int i = 0; i < count; ++i) {
        if (rates[i] == rate) {
            return true;
        }
    }
    return false;
}

// The whole-numbered `rates` not among `left_out`, as "a, b, c<last_joiner>d".
template <int CAPACITY>
constexpr fixed_text<CAPACITY> rate_list(const float* rates, int count, const char* last_joiner,
                                         const float* left_out = nullptr, int left_out_count = 0) {
    int listed = 0;
    for (int i = 0; i < count; ++i) {
        listed += rate_among(rates[i], left_out, left_out_count) ? 0 : 1;
    }
    fixed_text<CAPACITY> out;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        if (rate_among(rates[i], left_out, left_out_count)) {
            continue;
        }
        if (written > 0) {
            out.append(written == listed - 1 ? last_joiner : ", ");
        }
        out.append_whole(static_cast<long>(rates[i]));
        ++written;
    }
    return out;
}

} // namespace lorvenk::analysis
