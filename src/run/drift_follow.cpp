#include "run/drift_follow.h"

#include <algorithm>
#include <cmath>

#include "run/drift_resampler.h"
#include "run/frame_loop.h"

namespace lorvenk::run {

namespace {

// Samples read from the stream at a time.
constexpr std::size_t PIECE = 4096;
// Samples no frame needs any more that are kept before the buffer is moved down.
constexpr std::size_t KEPT_BEHIND = 4 * PIECE;

constexpr auto REACH = static_cast<std::int64_t>(RESAMPLER_HALF_TAPS);

// Appends one piece of the stream, as far as it goes, to the samples held. A piece ends
// where the samples read ahead for the estimate do: past them, a file that ends within the
// piece hands out what it holds, and those samples with it.
void read_piece(drift_follow& f, input_reader& in) {
    std::size_t piece = PIECE;
    if (in.signal != nullptr && in.signal->replay_left > 0 && in.signal->replay_left < piece) {
        piece = in.signal->replay_left;
    }
    std::size_t tail = 0;
    readers::read_status status = readers::read_status::ok;
    const std::size_t whole =
        read_frames(in, f.items.data(), f.piece.data(), true, piece, 1, status, &tail);
    f.held.insert(f.held.end(), f.piece.begin(),
                  f.piece.begin() + static_cast<std::ptrdiff_t>(whole == 1 ? piece : tail));
    f.stream = status;
}

std::int64_t held_end(const drift_follow& f) {
    return f.held_from + static_cast<std::int64_t>(f.held.size());
}

// Lets go of the samples before `from`, once there are enough of them to be worth the move.
void drop_before(drift_follow& f, std::int64_t from) {
    if (from <= f.held_from) {
        return;
    }
    const auto behind = std::min(static_cast<std::size_t>(from - f.held_from), f.held.size());
    if (behind > KEPT_BEHIND || behind == f.held.size()) {
        f.held.erase(f.held.begin(), f.held.begin() + static_cast<std::ptrdiff_t>(behind));
        f.held_from += static_cast<std::int64_t>(behind);
    }
}

// Where reference sample `m` of the run (from the first frame's) reads the processed signal.
double place_of(const drift_follow& f, std::int64_t m) {
    return static_cast<double>(m) + f.drift * static_cast<double>(f.reference_start + m);
}

} // namespace

void start_drift_follow(drift_follow& follow, double drift, std::int64_t reference_start,
                        std::size_t frame_len) {
    follow.drift = drift;
    follow.frame_len = frame_len;
    follow.reference_start = reference_start;
    follow.next_frame = 0;
    follow.held.clear();
    follow.held.reserve(KEPT_BEHIND + 2 * PIECE + 2 * MAX_FRAME_LEN +
                        static_cast<std::size_t>(4 * REACH));
    follow.held_from = 0;
    follow.items.assign(PIECE, 0);
    follow.piece.assign(PIECE, 0.0f);
    follow.kernel = &resampler_kernel();
    follow.stream = readers::read_status::ok;
}

std::size_t read_followed_frames(drift_follow& f, input_reader& in, float* floats, std::size_t len,
                                 std::size_t frames, readers::read_status& status,
                                 std::size_t* tail) {
    status = readers::read_status::ok;
    if (tail != nullptr) {
        *tail = 0;
    }
    for (std::size_t k = 0; k < frames; ++k) {
        const std::int64_t first = f.next_frame * static_cast<std::int64_t>(f.frame_len);
        const double last_place =
            place_of(f, first + static_cast<std::int64_t>(len > 0 ? len - 1 : 0));
        // The samples the frame's interpolation weighs.
        const auto need_from =
            static_cast<std::int64_t>(std::floor(place_of(f, first))) - (REACH - 1);
        const auto need_to = static_cast<std::int64_t>(std::floor(last_place)) + REACH + 1;
        drop_before(f, need_from);
        while (held_end(f) < need_to && f.stream == readers::read_status::ok) {
            read_piece(f, in);
            drop_before(f, need_from);
        }
        const auto end = static_cast<double>(held_end(f));
        const bool whole = len == 0 || last_place < end;
        std::size_t given = len;
        if (!whole) {
            // The samples whose place lies within the signal, for a last, partial frame.
            given = 0;
            if (tail != nullptr && f.stream == readers::read_status::end) {
                while (given < len && place_of(f, first + static_cast<std::int64_t>(given)) < end) {
                    ++given;
                }
            }
        }
        float* out = floats + k * len;
        for (std::size_t j = 0; j < given; ++j) {
            out[j] = static_cast<float>(
                resampled_at(*f.kernel, f.held.data(), f.held_from, f.held.size(),
                             place_of(f, first + static_cast<std::int64_t>(j))));
        }
        if (!whole) {
            status = f.stream;
            if (tail != nullptr) {
                *tail = given;
            }
            return k;
        }
        ++f.next_frame;
    }
    return frames;
}

} // namespace lorvenk::run
