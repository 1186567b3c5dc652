#include "run/frame_counter.h"

namespace lorvenk::run {

int format_frame_counter(char* out, std::int32_t frame) {
    static constexpr char LEAD[] = " Frame:";
    int len = 0;
    for (int c = 0; LEAD[c] != '\0'; ++c) {
        out[len++] = LEAD[c];
    }
    char digits[10];
    int count = 0;
    auto value = static_cast<std::uint32_t>(frame);
    // Digits come out lowest first, 42 as '2' then '4', and are copied in reverse below; testing
    // at the end gives 0 its one digit.
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int pad = count; pad < 6; ++pad) {
        out[len++] = ' ';
    }
    while (count > 0) {
        out[len++] = digits[--count];
    }
    out[len++] = '\r';
    return len;
}

void write_frame_counter(std::FILE* out, std::int32_t frame) {
    char counter[FRAME_COUNTER_CAPACITY];
    const int counter_len = format_frame_counter(counter, frame);
    std::fwrite(counter, 1, static_cast<std::size_t>(counter_len), out);
}

} // namespace lorvenk::run
