#include "run/drift_follow.h"

#include <algorithm>
#include <cmath>

#include "run/frame_loop.h"

namespace lorvenk::run {

namespace {

// Samples read from the stream at a time.
constexpr std::size_t PIECE = 4096;
// Samples behind the next frame that are kept before the buffer is moved down.
constexpr std::size_t KEPT_BEHIND = 4 * PIECE;

// Appends one piece of the stream, as far as it goes, to the samples held. A piece ends
// where the samples read ahead for the estimate do: past them, a file that ends within the
// piece hands out what it holds, and those samples with it.
void read_piece(drift_follow& f, input_reader& in) {
    std::size_t piece = PIECE;
    if (in.signal != nullptr && in.signal->replay_left > 0 && in.signal->replay_left < piece) {
        piece = in.signal->replay_left;
    }
    const std::size_t at = f.held.size();
    f.held.resize(at + piece);
    std::size_t tail = 0;
    readers::read_status status = readers::read_status::ok;
    const std::size_t whole =
        read_frames(in, f.items.data(), f.held.data() + at, true, piece, 1, status, &tail);
    f.held.resize(at + (whole == 1 ? piece : tail));
    f.stream = status;
}

// The first processed sample of frame n.
std::int64_t frame_start(const drift_follow& f, std::int64_t n) {
    const std::int64_t frame_at = n * static_cast<std::int64_t>(f.frame_len);
    const double t = static_cast<double>(f.reference_start + frame_at);
    return frame_at + static_cast<std::int64_t>(std::llround(f.drift * t));
}

} // namespace

void start_drift_follow(drift_follow& follow, double drift, std::int64_t reference_start,
                        std::size_t frame_len) {
    follow.drift = drift;
    follow.frame_len = frame_len;
    follow.reference_start = reference_start;
    follow.next_frame = 0;
    follow.next_at = 0;
    follow.held.clear();
    follow.held.reserve(KEPT_BEHIND + 2 * PIECE + MAX_FRAME_LEN);
    follow.held_from = 0;
    follow.items.assign(PIECE, 0);
    follow.stream = readers::read_status::ok;
}

std::size_t read_followed_frames(drift_follow& f, input_reader& in, std::int16_t* items,
                                 float* floats, bool as_floats, std::size_t len, std::size_t frames,
                                 readers::read_status& status, std::size_t* tail) {
    status = readers::read_status::ok;
    if (tail != nullptr) {
        *tail = 0;
    }
    const auto span = static_cast<std::int64_t>(len);
    for (std::size_t k = 0; k < frames; ++k) {
        // Never before the previous frame's start, nor before the first sample.
        const std::int64_t at = std::max(f.next_at, frame_start(f, f.next_frame));
        const auto behind = std::min(static_cast<std::size_t>(at - f.held_from), f.held.size());
        if (behind > KEPT_BEHIND || behind == f.held.size()) {
            f.held.erase(f.held.begin(), f.held.begin() + static_cast<std::ptrdiff_t>(behind));
            f.held_from += static_cast<std::int64_t>(behind);
        }
        while (f.held_from + static_cast<std::int64_t>(f.held.size()) < at + span &&
               f.stream == readers::read_status::ok) {
            read_piece(f, in);
        }
        const std::int64_t held_end = f.held_from + static_cast<std::int64_t>(f.held.size());
        const auto got = static_cast<std::size_t>(std::clamp<std::int64_t>(held_end - at, 0, span));
        float* out = floats + k * len;
        if (got > 0) {
            const auto first = static_cast<std::ptrdiff_t>(at - f.held_from);
            std::copy(f.held.begin() + first,
                      f.held.begin() + first + static_cast<std::ptrdiff_t>(got), out);
        }
        const bool whole = got == len;
        const std::size_t given =
            whole ? len : (tail != nullptr && f.stream == readers::read_status::end ? got : 0);
        if (!as_floats) {
            for (std::size_t n = 0; n < given; ++n) {
                items[k * len + n] = static_cast<std::int16_t>(out[n]); // held as the items came
            }
        }
        if (!whole) {
            status = f.stream;
            if (tail != nullptr) {
                *tail = given;
            }
            return k;
        }
        f.next_at = at;
        ++f.next_frame;
    }
    return frames;
}

} // namespace lorvenk::run
