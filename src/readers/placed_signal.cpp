#include "readers/placed_signal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include "readers/read_retry.h"
#include "readers/stream_head.h"
#include "readers/wav_layout.h"

namespace lorvenk::readers {

namespace {

// Bytes read through the stack at a time where samples are decoded.
constexpr std::size_t CHUNK_BYTES = 1 << 14;

// pread until `len` bytes, the end or an error; an interrupted read is made again.
std::size_t read_bytes(int fd, void* into, std::size_t len, std::int64_t at, bool& failed) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t got = 0;
    failed = false;
    while (got < len) {
        const ssize_t n =
            ::pread(fd, bytes + got, len - got, static_cast<off_t>(at) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR && retry_interrupted_read()) {
            continue;
        }
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    return got;
}

// The next unread byte of a stream read through a sample reader.
bool next_byte(const sample_reader& reader, std::int64_t& at) {
    // A reader with a real limit on its payload is refused, since a raw placement has no length of
    // its own and reads on to the file's end.
    if (reader.file == nullptr || reader.failed || reader.payload_left < UNLIMITED_BYTES / 2 ||
        !stream_is_seekable(reader.file)) {
        return false;
    }
    const off_t position = ftello(reader.file);
    if (position < 0) {
        return false;
    }
    // The stream stands after everything the reader has buffered, so the bytes not yet handed out
    // are taken off: at position 4096 with len 4096 and pos 1000, the next unread byte is 1000.
    at = static_cast<std::int64_t>(position) - static_cast<std::int64_t>(reader.len - reader.pos);
    return at >= 0;
}

// `first_sample` is 0 because `at` is already the next unread byte. With `held` and
// `header_frames` at -1, no length is checked and running out of bytes is a plain end.
void place_raw(placed_signal& placed, int fd, std::int64_t at) {
    placed.fd = fd;
    placed.data_at = at;
    placed.first_sample = 0;
    placed.held = -1;
    placed.header_frames = -1;
    placed.channels = 1;
    placed.channel = 0;
    placed.sample_bytes = 2;
    placed.coding = sample_coding::int16;
    placed.frame_len = 0;
    placed.replay = nullptr;
    placed.replay_left = 0;
}

// The header's format tag (1 is PCM, 3 is IEEE float) and libsndfile's encoding must both agree.
// Other kinds, such as 8-bit PCM, return false and leave `coding` untouched.
bool coding_of(const wav_layout& layout, int subformat, sample_coding& coding) {
    if (layout.format == 1 && layout.bits == 16 && subformat == SF_FORMAT_PCM_16) {
        coding = sample_coding::int16;
    } else if (layout.format == 1 && layout.bits == 24 && subformat == SF_FORMAT_PCM_24) {
        coding = sample_coding::int24;
    } else if (layout.format == 3 && layout.bits == 32 && subformat == SF_FORMAT_FLOAT) {
        coding = sample_coding::float32;
    } else {
        return false;
    }
    return true;
}

// Writes to `placed` only once every check has passed, and leaves the replay fields to
// place_signal.
bool place_wav(const signal_reader& reader, placed_signal& placed) {
    const audio_file& audio = reader.audio;
    if (audio.container != audio_container::wav || audio.file_start < 0 || audio.failed ||
        audio.sound == nullptr || reader.file == nullptr) {
        return false;
    }
    const int fd = fileno(reader.file);
    wav_layout layout{};
    sample_coding coding{};
    // Reads compute a frame's size as channels times sample bytes, so the header's block size must
    // be the same, for example 2 * 24 / 8 = 6 for 24-bit stereo. The test for a positive size also
    // guards the division below.
    if (!read_wav_layout(fd, audio.file_start, layout) ||
        !coding_of(layout, audio.subformat, coding) || layout.channels != audio.channels ||
        layout.block_align != layout.channels * layout.bits / 8 || layout.block_align <= 0) {
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        return false;
    }
    // The frames the file holds must be those libsndfile reads, else its reader is kept.
    const std::int64_t data_at = audio.file_start + layout.data_at;
    // Negative when the data would start beyond the file's end, which counts as no frames.
    // Otherwise the smaller of the bytes present and the header's size counts: 1003 bytes present,
    // 1200 promised and 4 per frame give 250 whole frames.
    std::int64_t bytes = static_cast<std::int64_t>(st.st_size) - data_at;
    if (layout.data_size < bytes) {
        bytes = layout.data_size;
    }
    const std::int64_t held = bytes < 0 ? 0 : bytes / layout.block_align;
    if (held != audio.frames_held) {
        return false;
    }
    placed.fd = fd;
    placed.data_at = data_at;
    // Samples in the replay were already handed out by the audio reader, so the file goes on after
    // them.
    placed.first_sample = audio.handed_out;
    placed.held = held;
    placed.header_frames = audio.header_frames;
    placed.channels = audio.channels;
    placed.channel = audio.channel;
    placed.sample_bytes = layout.bits / 8;
    placed.coding = coding;
    placed.frame_len = audio.frame_len;
    return true;
}

// The value libsndfile gives for a sample's bytes, within +-1.
double sample_value(const placed_signal& placed, const unsigned char* b) {
    switch (placed.coding) {
    case sample_coding::int16:
        // The cast to 16 bits restores the sign: bytes 00 80 make 0x8000, which becomes -32768 and
        // so -1.0.
        return static_cast<double>(static_cast<std::int16_t>(b[0] | b[1] << 8)) / 32768.0;
    case sample_coding::int24: {
        // The three bytes go into the top of the word so that their sign bit becomes the word's:
        // 00 00 40 gives 0x40000000, and divided by 2^31 that is 0.5.
        const auto word = static_cast<std::uint32_t>(b[0]) << 8 |
                          static_cast<std::uint32_t>(b[1]) << 16 |
                          static_cast<std::uint32_t>(b[2]) << 24;
        return static_cast<double>(static_cast<std::int32_t>(word)) / 2147483648.0;
    }
    case sample_coding::float32: {
        float f = 0.0f;
        // Copied rather than read through a pointer, as the bytes need not be aligned for a float.
        std::memcpy(&f, b, sizeof f);
        return static_cast<double>(f);
    }
    }
    return 0.0;
}

// Tells a file cut short from one that ends properly: a header of 1000 frames with 800 held is
// damaged, while a `held` of -1 is a plain end.
void note_end(const placed_signal& placed, placed_fault& fault) {
    fault.fault = audio_fault::none;
    if (placed.header_frames > placed.held && placed.held >= 0) {
        fault.status = read_status::error;
        fault.fault = audio_fault::damaged;
        describe_early_end(fault.reason, sizeof fault.reason, placed.held, placed.header_frames,
                           placed.frame_len);
    } else {
        fault.status = read_status::end;
    }
}

// Reads the file's samples `from` to `from + count - 1` (file samples of the channel) as
// 16-bit items or floats; returns the samples read from the first. Where fewer, `fault` says
// why, as the signal's own reader would at the same sample.
template <typename sample>
std::size_t read_file_samples(const placed_signal& placed, std::int64_t from, std::size_t count,
                              sample* out, placed_fault& fault) {
    std::size_t wanted = count;
    bool past_data = false;
    if (placed.held >= 0 && from + static_cast<std::int64_t>(count) > placed.held) {
        wanted = from >= placed.held ? 0 : static_cast<std::size_t>(placed.held - from);
        past_data = true;
    }
    const auto frame_bytes = static_cast<std::size_t>(placed.channels * placed.sample_bytes);
    const std::int64_t at = placed.data_at + from * static_cast<std::int64_t>(frame_bytes);
    std::size_t done = 0;
    bool failed = false;
    constexpr bool items = sizeof(sample) == 2;
    if (items && placed.channels == 1 && placed.coding == sample_coding::int16 &&
        __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__) {
        done = read_bytes(placed.fd, out, wanted * 2, at, failed) / 2;
    } else {
        unsigned char chunk[CHUNK_BYTES];
        const std::size_t per_chunk = CHUNK_BYTES / frame_bytes;
        while (done < wanted && !failed) {
            const std::size_t take = wanted - done < per_chunk ? wanted - done : per_chunk;
            const std::size_t bytes =
                read_bytes(placed.fd, chunk, take * frame_bytes,
                           at + static_cast<std::int64_t>(done * frame_bytes), failed);
            const std::size_t frames = bytes / frame_bytes;
            for (std::size_t f = 0; f < frames; ++f) {
                const unsigned char* b =
                    chunk + f * frame_bytes +
                    static_cast<std::size_t>(placed.channel * placed.sample_bytes);
                if constexpr (items) {
                    out[done + f] = static_cast<std::int16_t>(b[0] | b[1] << 8);
                } else {
                    const double value = sample_value(placed, b);
                    if (beyond_float_scale(value)) {
                        fault.status = read_status::error;
                        fault.fault = audio_fault::not_finite;
                        describe_not_finite(fault.reason, sizeof fault.reason,
                                            from + static_cast<std::int64_t>(done + f), value);
                        return done + f;
                    }
                    out[done + f] = static_cast<float>(value * 32768.0);
                }
            }
            done += frames;
            if (frames < take) {
                break;
            }
        }
    }
    if (failed) {
        fault.status = read_status::error;
        fault.fault = audio_fault::unreadable;
    } else if (done < wanted || past_data) {
        if (placed.held >= 0 && done < wanted) {
            // The file became shorter than its data while it was read: damaged, told as the
            // stream reader tells a file that ends before the frames it gives.
            fault.status = read_status::error;
            fault.fault = audio_fault::damaged;
            describe_early_end(
                fault.reason, sizeof fault.reason, from + static_cast<std::int64_t>(done),
                placed.header_frames > placed.held ? placed.header_frames : placed.held,
                placed.frame_len);
        } else {
            note_end(placed, fault);
        }
    }
    return done;
}

template <typename sample>
std::size_t read_frames(const placed_signal& placed, std::int64_t first, std::size_t count,
                        std::size_t len, sample* out, placed_fault& fault) {
    fault.status = read_status::ok;
    fault.fault = audio_fault::none;
    fault.reason[0] = '\0';
    const std::int64_t from = first * static_cast<std::int64_t>(len);
    const std::size_t wanted = count * len;
    std::size_t done = 0;
    const auto replay_left = static_cast<std::int64_t>(placed.replay_left);
    if (from < replay_left) {
        const std::size_t replayed = replay_left - from < static_cast<std::int64_t>(wanted)
                                         ? static_cast<std::size_t>(replay_left - from)
                                         : wanted;
        for (std::size_t n = 0; n < replayed; ++n) {
            out[n] = static_cast<sample>(placed.replay[static_cast<std::size_t>(from) + n]);
        }
        done = replayed;
    }
    if (done < wanted) {
        const std::int64_t file_from =
            placed.first_sample + from + static_cast<std::int64_t>(done) - replay_left;
        done += read_file_samples(placed, file_from, wanted - done, out + done, fault);
    }
    return done / len;
}

} // namespace

bool place_signal(const signal_reader& reader, placed_signal& placed) {
    if (reader.is_audio) {
        if (!place_wav(reader, placed)) {
            return false;
        }
    } else {
        std::int64_t at = 0;
        if (!next_byte(reader.raw, at)) {
            return false;
        }
        place_raw(placed, fileno(reader.raw.file), at);
    }
    // The samples read ahead and not handed out yet are the file's just before where the
    // reader stands: they are read from there again rather than handed out from memory.
    const auto read_ahead = static_cast<std::int64_t>(reader.replay_left);
    if (reader.is_audio) {
        placed.first_sample -= read_ahead;
    } else {
        placed.data_at -= 2 * read_ahead;
    }
    return true;
}

// Flags have no read-ahead samples, so the empty replay that place_raw sets stays.
bool place_flags(const sample_reader& reader, placed_signal& placed) {
    std::int64_t at = 0;
    if (!next_byte(reader, at)) {
        return false;
    }
    place_raw(placed, fileno(reader.file), at);
    return true;
}

bool placed_as_items(const placed_signal& placed) {
    if (placed.coding != sample_coding::int16) {
        return false;
    }
    // The samples read ahead came from the same 16-bit data: each is a whole number in the
    // 16-bit range (never -0), given again as the item it was.
    for (std::size_t n = 0; n < placed.replay_left; ++n) {
        const float value = placed.replay[n];
        if (!(value >= -32768.0f && value <= 32767.0f) || std::signbit(value) != (value < 0.0f) ||
            static_cast<float>(static_cast<std::int16_t>(value)) != value) {
            return false;
        }
    }
    return true;
}

std::size_t read_placed_frames(const placed_signal& placed, std::int64_t first, std::size_t count,
                               std::size_t len, std::int16_t* items, placed_fault& fault) {
    return read_frames(placed, first, count, len, items, fault);
}

std::size_t read_placed_frames(const placed_signal& placed, std::int64_t first, std::size_t count,
                               std::size_t len, float* floats, placed_fault& fault) {
    return read_frames(placed, first, count, len, floats, fault);
}

} // namespace lorvenk::readers
