#include "app/signal_loop.h"

#include <cstdint>

#include "app/frame_counter.h"

namespace {

// The largest frame of an accepted rate: 20 ms at 96000 Hz.
constexpr std::size_t MAX_FRAME_LEN = 1920;

} // namespace

loop_status feed_signals(lorvenk_measurement* m, signal_sources& sources) {
    if (prime_signal_reader(*sources.reference) == read_status::error) {
        return loop_status::reference_read_error;
    }
    if (prime_signal_reader(*sources.processed) == read_status::error) {
        return loop_status::processed_read_error;
    }
    if (sources.flags != nullptr && prime_sample_reader(*sources.flags) == read_status::error) {
        return loop_status::flag_read_error;
    }

    float ref_frame[MAX_FRAME_LEN];
    float proc_frame[MAX_FRAME_LEN];
    const auto len = static_cast<std::size_t>(lorvenk_frame_length(m));
    if (len == 0 || len > MAX_FRAME_LEN) {
        return loop_status::complete;
    }
    read_status got = read_signal(*sources.reference, ref_frame, len);
    for (std::int32_t frame = 0; got == read_status::ok; ++frame) {
        got = read_signal(*sources.processed, proc_frame, len);
        if (got == read_status::error) {
            return loop_status::processed_read_error;
        }
        if (got == read_status::end) {
            break;
        }
        if (sources.progress != nullptr) {
            char counter[FRAME_COUNTER_CAPACITY];
            const int counter_len = format_frame_counter(counter, frame);
            std::fwrite(counter, 1, static_cast<std::size_t>(counter_len), sources.progress);
        }
        if (sources.flags != nullptr) {
            std::int16_t flag = 0;
            const read_status flag_got = read_items(*sources.flags, &flag, 1);
            if (flag_got == read_status::error) {
                return loop_status::flag_read_error;
            }
            if (flag_got == read_status::end) {
                return loop_status::missing_flag;
            }
            // Queued just before its pair: the pair below always finds it.
            lorvenk_feed_flags(m, &flag, 1);
        }
        // A whole pair with its flag queued completes without a fault.
        lorvenk_feed_float(m, ref_frame, proc_frame, len);
        got = read_signal(*sources.reference, ref_frame, len);
    }
    return got == read_status::error ? loop_status::reference_read_error : loop_status::complete;
}
