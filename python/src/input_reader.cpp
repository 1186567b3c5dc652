#include "input_reader.h"

#include <cstring>
#include <mutex>

bool open_input(input_reader& in, const module_input& input) {
    in.items = nullptr;
    in.items_left = 0;
    in.item_type = input.item_type;
    if (input.items != nullptr) {
        in.items = static_cast<const unsigned char*>(input.items);
        in.items_left = input.count;
        return true;
    }
    in.file.reset(std::fopen(input.path.c_str(), "rb"));
    return in.file != nullptr;
}

bool is_file_input(const input_reader& in) { return in.file != nullptr; }

audio_open_result open_signal_input(input_reader& in, float fs, int channel) {
    if (!is_file_input(in)) {
        audio_open_result accepted{};
        accepted.status = audio_status::ok;
        return accepted;
    }
    in.signal.reset(new signal_reader);
    // libsndfile keeps the reason and log of a failed open in process-wide state, and
    // measurements run in threads of their own: one open at a time keeps each refusal's
    // message its own file's.
    static std::mutex opening;
    const std::lock_guard<std::mutex> one_at_a_time(opening);
    return open_signal_reader(*in.signal, in.file.get(), fs, channel);
}

read_status prime_signal_input(input_reader& in) {
    return in.signal != nullptr ? prime_signal_reader(*in.signal) : read_status::ok;
}

namespace {

// Takes `count` items of `size` bytes from an array input, whole or not at all.
const unsigned char* take_array_items(input_reader& in, std::size_t count, std::size_t size) {
    if (in.items_left < count) {
        return nullptr;
    }
    const unsigned char* taken = in.items;
    in.items += count * size;
    in.items_left -= count;
    return taken;
}

} // namespace

read_status take_samples(input_reader& in, float* out, std::size_t count) {
    if (in.signal != nullptr) {
        return read_signal(*in.signal, out, count);
    }
    // A numpy view may start at any byte: copy rather than read through a cast pointer.
    if (in.item_type == module_item_type::float32) {
        const unsigned char* taken = take_array_items(in, count, sizeof(float));
        if (taken == nullptr) {
            return read_status::end;
        }
        std::memcpy(out, taken, count * sizeof(float));
        return read_status::ok;
    }
    const unsigned char* taken = take_array_items(in, count, sizeof(std::int16_t));
    if (taken == nullptr) {
        return read_status::end;
    }
    for (std::size_t n = 0; n < count; ++n) {
        std::int16_t sample;
        std::memcpy(&sample, taken + n * sizeof sample, sizeof sample);
        out[n] = sample;  // exact: every 16-bit value is a float
    }
    return read_status::ok;
}

read_status open_flag_input(input_reader& in) {
    if (!is_file_input(in)) {
        return read_status::ok;
    }
    in.flags = std::make_unique<sample_reader>();
    open_sample_reader(*in.flags, in.file.get());
    return prime_sample_reader(*in.flags);
}

read_status take_flags(input_reader& in, std::int16_t* out, std::size_t count) {
    if (in.flags != nullptr) {
        return read_items(*in.flags, out, count);
    }
    const unsigned char* taken = take_array_items(in, count, sizeof(std::int16_t));
    if (taken == nullptr) {
        return read_status::end;
    }
    std::memcpy(out, taken, count * sizeof(std::int16_t));
    return read_status::ok;
}
