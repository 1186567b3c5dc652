#include "readers/signal_reader.h"

#include <cstring>

#include "readers/audio_signature.h"
#include "readers/stream_head.h"

namespace lorvenk::readers {

audio_open_result open_signal_reader(signal_reader& reader, std::FILE* file, float fs,
                                     int channel) {
    unsigned char head[AUDIO_SIGNATURE_BYTES];
    // The head is peeked, not read, so that either reader still starts at the first byte. This has
    // to come before anything reads from the stream.
    const std::size_t head_len = peek_stream_head(file, head, sizeof head);
    const audio_container container = audio_container_of(head, head_len);
    reader.is_audio = container != audio_container::none;
    reader.file = file;
    reader.replay = nullptr;
    reader.replay_left = 0;
    // Set on both paths: a raw signal never reaches open_audio_file, and the field would otherwise
    // stay indeterminate.
    reader.audio.sound = nullptr;
    if (reader.is_audio) {
        return open_audio_file(reader.audio, file, container, fs, channel);
    }
    open_sample_reader(reader.raw, file);
    audio_open_result result{};
    result.status = audio_status::ok;
    return result;
}

read_status prime_signal_reader(signal_reader& reader) {
    return reader.is_audio ? read_status::ok : prime_sample_reader(reader.raw);
}

namespace {

read_status read_file_samples(signal_reader& reader, float* samples, std::size_t count) {
    if (reader.is_audio) {
        return read_audio_samples(reader.audio, samples, count);
    }
    // Read in pieces; a request that ends part-way counts as the end, as a short one does.
    while (count > 0) {
        // A piece is bounded by the items buffer, and its 4096 bytes fit well within the sample
        // reader's block, which read_items needs to meet a request whole.
        const std::size_t take = count < signal_reader::PIECE ? count : signal_reader::PIECE;
        const read_status got = read_items(reader.raw, reader.items, take);
        // Pieces converted before this one stay in `samples` and are consumed, though the caller
        // hears only the status.
        if (got != read_status::ok) {
            return got;
        }
        for (std::size_t n = 0; n < take; ++n) {
            // Converted without scaling, so an item of -32768 becomes -32768.0f.
            samples[n] = reader.items[n];
        }
        samples += take;
        count -= take;
    }
    return read_status::ok;
}

} // namespace

read_status read_signal(signal_reader& reader, float* samples, std::size_t count) {
    if (reader.replay_left == 0) {
        return read_file_samples(reader, samples, count);
    }
    // A request may straddle the two sources: with 100 samples left to replay and 150 asked for,
    // 100 are copied here and 50 come from the file.
    const std::size_t from_replay = count < reader.replay_left ? count : reader.replay_left;
    std::memcpy(samples, reader.replay, from_replay * sizeof(float));
    reader.replay += from_replay;
    reader.replay_left -= from_replay;
    if (from_replay == count) {
        return read_status::ok;
    }
    return read_file_samples(reader, samples + from_replay, count - from_replay);
}

read_status read_signal_available(signal_reader& reader, float* samples, std::size_t count,
                                  std::size_t& got) {
    // What was read ahead first, whole, so that a request reaching past both it and the end
    // of the signal still hands it out.
    got = count < reader.replay_left ? count : reader.replay_left;
    if (got > 0) {
        std::memcpy(samples, reader.replay, got * sizeof(float));
        reader.replay += got;
        reader.replay_left -= got;
    }
    if (reader.is_audio) {
        std::size_t more = 0;
        const read_status status =
            read_audio_counted(reader.audio, samples + got, count - got, more);
        got += more;
        return status;
    }
    // Pieces while they are met whole, then single samples up to the end: a raw request
    // that the stream cannot meet whole hands out nothing.
    while (got < count) {
        const std::size_t want =
            count - got < signal_reader::PIECE ? count - got : signal_reader::PIECE;
        const read_status status = read_file_samples(reader, samples + got, want);
        if (status == read_status::error) {
            return status;
        }
        if (status == read_status::ok) {
            got += want;
            continue;
        }
        for (; got < count; ++got) {
            const read_status one = read_file_samples(reader, samples + got, 1);
            if (one != read_status::ok) {
                return one;
            }
        }
    }
    return read_status::ok;
}

// Borrows the buffer and replaces an earlier replay, whose unread samples are then not handed out.
void replay_signal(signal_reader& reader, const float* samples, std::size_t count) {
    reader.replay = samples;
    reader.replay_left = count;
}

// Reads instead of seeking, so it works on pipes and also passes over replayed samples.
read_status skip_signal(signal_reader& reader, std::uint64_t count) {
    float scratch[signal_reader::PIECE];
    while (count > 0) {
        const std::size_t want =
            count < signal_reader::PIECE ? static_cast<std::size_t>(count) : signal_reader::PIECE;
        std::size_t got = 0;
        const read_status status = read_signal_available(reader, scratch, want, got);
        if (status != read_status::ok) {
            return status;
        }
        count -= want;
    }
    return read_status::ok;
}

void close_signal_reader(signal_reader& reader) {
    if (reader.is_audio) {
        close_audio_file(reader.audio);
    }
}

} // namespace lorvenk::readers
