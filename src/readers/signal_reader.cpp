#include "readers/signal_reader.h"

#include "readers/audio_signature.h"
#include "readers/stream_head.h"

audio_open_result open_signal_reader(signal_reader& reader, std::FILE* file, float fs,
                                     int channel) {
    unsigned char head[AUDIO_SIGNATURE_BYTES];
    const std::size_t head_len = peek_stream_head(file, head, sizeof head);
    const audio_container container = audio_container_of(head, head_len);
    reader.is_audio = container != audio_container::none;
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

read_status read_signal(signal_reader& reader, float* samples, std::size_t count) {
    if (reader.is_audio) {
        return read_audio_samples(reader.audio, samples, count);
    }
    // Read in pieces; a request that ends part-way counts as the end, as a short one does.
    while (count > 0) {
        const std::size_t take = count < signal_reader::PIECE ? count : signal_reader::PIECE;
        const read_status got = read_items(reader.raw, reader.items, take);
        if (got != read_status::ok) {
            return got;
        }
        for (std::size_t n = 0; n < take; ++n) {
            samples[n] = reader.items[n];
        }
        samples += take;
        count -= take;
    }
    return read_status::ok;
}

void close_signal_reader(signal_reader& reader) {
    if (reader.is_audio) {
        close_audio_file(reader.audio);
    }
}
