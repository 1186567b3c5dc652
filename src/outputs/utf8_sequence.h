#pragma once

namespace lorvenk::outputs {

// Length of the valid UTF-8 sequence of two or more bytes at `p`, or 0 when there is none.
// Overlong forms, surrogates and code points above U+10FFFF are not valid. `p` must be
// terminated: a 0 byte is never a continuation, so the scan stops there.
inline int utf8_multibyte_length(const unsigned char* p) {
    const unsigned char c = p[0];
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    int len = 0;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        low = c == 0xE0 ? 0xA0 : 0x80;
        high = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        low = c == 0xF0 ? 0x90 : 0x80;
        high = c == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (p[1] < low || p[1] > high) {
        return 0;
    }
    for (int i = 2; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            return 0;
        }
    }
    return len;
}

} // namespace lorvenk::outputs
