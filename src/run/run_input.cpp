#include "run/run_input.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "readers/read_retry.h"
#include "readers/stream_head.h"

using namespace lorvenk::readers;

namespace lorvenk::run {

bool open_input(input_reader& in, const run_input& input) {
    in.items = nullptr;
    in.items_left = 0;
    in.type = input.type;
    in.file = input.file;
    if (input.items != nullptr) {
        in.items = static_cast<const unsigned char*>(input.items);
        in.items_left = input.count;
        return true;
    }
    if (in.file != nullptr) {
        return true;
    }
    // Opening a FIFO waits for its writer, and a signal may come meanwhile.
    do {
        in.opened.reset(std::fopen(input.path, "rb"));
    } while (in.opened == nullptr && errno == EINTR && retry_interrupted_read());
    in.file = in.opened.get();
    return in.file != nullptr;
}

bool is_file_input(const input_reader& in) {
    return in.file != nullptr || in.signal != nullptr;
}

audio_open_result open_signal_input(input_reader& in, float fs, int channel) {
    if (in.file == nullptr) {
        audio_open_result accepted{};
        accepted.status = audio_status::ok;
        return accepted;
    }
    in.own_signal.reset(new signal_reader);
    in.signal = in.own_signal.get();
    // libsndfile keeps the reason and log of a failed open in process-wide state, and runs
    // may go on in threads of their own: one open at a time keeps each refusal's message its
    // own file's.
    static std::mutex opening;
    const std::lock_guard<std::mutex> one_at_a_time(opening);
    return open_signal_reader(*in.signal, in.file, fs, channel);
}

std::int64_t samples_held(const input_reader& in) {
    if (in.signal == nullptr) {
        return static_cast<std::int64_t>(in.items_left);
    }
    if (!stream_is_seekable(in.file)) {
        return -1;
    }
    if (in.signal->is_audio) {
        return in.signal->audio.frames_held;
    }
    const int fd = fileno(in.file);
    struct stat st {};
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (::fstat(fd, &st) != 0 || at < 0) {
        return -1;
    }
    return st.st_size > at ? static_cast<std::int64_t>(st.st_size - at) / 2 : 0;
}

read_status prime_signal_input(input_reader& in) {
    return in.signal != nullptr ? prime_signal_reader(*in.signal) : read_status::ok;
}

bool comes_as_floats(const input_reader& in) {
    if (in.signal == nullptr) {
        return in.type == sample_type::float32;
    }
    return in.signal->is_audio || in.signal->replay_left > 0;
}

namespace {

std::size_t item_size(const input_reader& in) {
    return in.type == sample_type::float32 ? sizeof(float) : sizeof(std::int16_t);
}

// Takes up to `count` items from an array input; returns how many.
std::size_t take_array_items(input_reader& in, std::size_t count, const unsigned char*& taken) {
    const std::size_t got = in.items_left < count ? in.items_left : count;
    taken = in.items;
    in.items += got * item_size(in);
    in.items_left -= got;
    return got;
}

// Whole groups of an array: a partial group at the end is dropped, as a stream's is, or,
// where `partial` is given, copied after the whole ones and counted there.
std::size_t take_array_groups(input_reader& in, void* out, std::size_t group, std::size_t groups,
                              read_status& status, std::size_t* partial = nullptr) {
    const std::size_t whole = in.items_left / group;
    const std::size_t got = whole < groups ? whole : groups;
    const std::size_t left_over =
        partial != nullptr && got < groups ? in.items_left - got * group : 0;
    if (partial != nullptr) {
        *partial = left_over;
    }
    const unsigned char* taken = nullptr;
    take_array_items(in, got * group + left_over, taken);
    // A numpy view may start at any byte: copy rather than read through a cast pointer.
    if (got > 0 || left_over > 0) {
        std::memcpy(out, taken, (got * group + left_over) * item_size(in));
    }
    if (got < groups) {
        in.items_left = 0;
        status = read_status::end;
    } else {
        status = read_status::ok;
    }
    return got;
}

} // namespace

std::size_t read_frames(input_reader& in, std::int16_t* items, float* floats, bool as_floats,
                        std::size_t len, std::size_t frames, read_status& status,
                        std::size_t* tail) {
    if (tail != nullptr) {
        *tail = 0;
    }
    if (!comes_as_floats(in)) {
        const std::size_t got =
            in.signal != nullptr
                ? read_item_groups(in.signal->raw, items, len, frames, status, tail)
                : take_array_groups(in, items, len, frames, status, tail);
        if (as_floats) {
            const std::size_t count = got * len + (tail != nullptr ? *tail : 0);
            for (std::size_t n = 0; n < count; ++n) {
                floats[n] = items[n]; // exact: every 16-bit value is a float
            }
        }
        return got;
    }
    if (in.signal == nullptr) {
        return take_array_groups(in, floats, len, frames, status, tail);
    }
    status = read_status::ok;
    for (std::size_t f = 0; f < frames; ++f) {
        if (tail == nullptr) {
            status = read_signal(*in.signal, floats + f * len, len);
        } else {
            std::size_t got = 0;
            status = read_signal_available(*in.signal, floats + f * len, len, got);
            *tail = status == read_status::end ? got : 0;
        }
        if (status != read_status::ok) {
            return f;
        }
    }
    return frames;
}

read_status open_flag_input(input_reader& in) {
    if (in.file == nullptr) {
        return read_status::ok;
    }
    in.own_flags = std::make_unique_for_overwrite<sample_reader>(); // its block, as it is read
    in.flags = in.own_flags.get();
    open_sample_reader(*in.flags, in.file);
    return prime_sample_reader(*in.flags);
}

std::size_t read_flags(input_reader& in, std::int16_t* out, std::size_t count,
                       read_status& status) {
    if (in.flags != nullptr) {
        return read_item_groups(*in.flags, out, 1, count, status);
    }
    return take_array_groups(in, out, 1, count, status);
}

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
    std::vector<std::int16_t> items(in.type == sample_type::int16 ? taken : 0);
    read_status status = read_status::ok;
    read_frames(in, items.data(), into.data(), true, 1, taken, status);
    in.items = start;
    in.items_left = left;
    return read_status::ok;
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

} // namespace lorvenk::run
