#include "input_reader.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "app/signal_fault.h"

#include "readers/read_retry.h"

bool open_input(input_reader& in, const module_input& input) {
    in.items = nullptr;
    in.items_left = 0;
    in.item_type = input.item_type;
    if (input.items != nullptr) {
        in.items = static_cast<const unsigned char*>(input.items);
        in.items_left = input.count;
        return true;
    }
    // Opening a FIFO waits for its writer, and a signal may come meanwhile.
    do {
        in.file.reset(std::fopen(input.path.c_str(), "rb"));
    } while (in.file == nullptr && errno == EINTR && retry_interrupted_read());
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

namespace {

std::size_t item_size(const input_reader& in) {
    return in.item_type == module_item_type::float32 ? sizeof(float) : sizeof(std::int16_t);
}

} // namespace

read_status look_ahead(input_reader& in, std::size_t count, std::vector<float>& into) {
    if (in.signal != nullptr) {
        into.resize(count);
        std::size_t got = 0;
        const read_status status = read_signal_available(*in.signal, into.data(), count, got);
        into.resize(got);
        if (status == read_status::error) {
            return status;
        }
        replay_signal(*in.signal, into.data(), into.size());
        return read_status::ok;
    }
    const std::size_t taken = in.items_left < count ? in.items_left : count;
    into.resize(taken);
    // Through the reader that measures the array, so the estimate sees the very same floats.
    const unsigned char* const start = in.items;
    const std::size_t left = in.items_left;
    const read_status status = take_samples(in, into.data(), taken);
    in.items = start;
    in.items_left = left;
    return status;
}

read_status skip_samples(input_reader& in, std::uint64_t count) {
    if (in.signal != nullptr) {
        const read_status status = skip_signal(*in.signal, count);
        return status == read_status::error ? status : read_status::ok;
    }
    const std::uint64_t dropped = count < in.items_left ? count : in.items_left;
    in.items += dropped * item_size(in);
    in.items_left -= static_cast<std::size_t>(dropped);
    return read_status::ok;
}

run_fault read_fault_of(const input_reader& in, fault read_error, const std::string& path) {
    if (in.signal != nullptr) {
        return signal_read_fault(*in.signal, read_error, path.c_str());
    }
    return fault_of(read_error, path.c_str());
}

run_fault flag_input_fault(const input_reader& in, const std::string& path) {
    return in.flags != nullptr ? flag_file_fault(*in.flags, path.c_str()) : NO_FAULT;
}
