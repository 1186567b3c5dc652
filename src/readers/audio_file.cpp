#include "readers/audio_file.h"

#include <cstring>

#include <sndfile.h>

#include "readers/stream_head.h"

namespace {

void copy_text(char* out, std::size_t size, const char* text) {
    std::snprintf(out, size, "%s", text);
}

// libsndfile's own name of a major format, such as "WAV (Microsoft)".
void major_format_name(int major, char* out, std::size_t size) {
    copy_text(out, size, "unknown container");
    int count = 0;
    sf_command(nullptr, SFC_GET_FORMAT_MAJOR_COUNT, &count, sizeof count);
    for (int i = 0; i < count; ++i) {
        SF_FORMAT_INFO info{};
        info.format = i;
        if (sf_command(nullptr, SFC_GET_FORMAT_MAJOR, &info, sizeof info) == 0 &&
            info.format == major && info.name != nullptr) {
            copy_text(out, size, info.name);
            return;
        }
    }
}

// The value that follows `key` on its line of libsndfile's log, if the log has that key.
bool log_value(const char* log, const char* key, char* out, std::size_t size) {
    const char* at = std::strstr(log, key);
    if (at == nullptr) {
        return false;
    }
    at += std::strlen(key);
    while (*at == ' ' || *at == ':') {
        ++at;
    }
    const std::size_t value_len = std::strcspn(at, "\n");
    std::snprintf(out, size, "%.*s", static_cast<int>(value_len), at);
    return value_len > 0;
}

// Whether an open failed on a codec that libsndfile does not decode rather than on a broken
// file. Its error codes beyond the four public ones are not part of its interface, so this
// reads its reason and the log it wrote while it read the header, where it names the codec.
bool is_unimplemented(const char* log, const char* reason) {
    return std::strstr(log, "Unknown format") != nullptr ||
           std::strstr(log, "Unimplemented") != nullptr ||
           std::strstr(reason, "unimplemented") != nullptr;
}

void describe_format(audio_container container, const char* log, char* out, std::size_t size) {
    char container_name[96];
    major_format_name(sndfile_major_format(container), container_name, sizeof container_name);
    char codec[128];
    const char* codec_prefix = "format ";
    bool known = false;
    if (log_value(log, "Unimplemented format", codec, sizeof codec)) {
        known = true;
    } else if (log_value(log, "Format        ", codec, sizeof codec) &&
               std::strstr(codec, "WAVE_FORMAT_EXTENSIBLE") == nullptr) {
        known = true;
    } else if (log_value(log, "esf_field1", codec, sizeof codec)) {
        codec_prefix = "subformat ";
        known = true;
    }
    if (known) {
        std::snprintf(out, size, "%s, %s%s", container_name, codec_prefix, codec);
    } else {
        copy_text(out, size, container_name);
    }
}

audio_open_result refuse(audio_status status, const char* detail) {
    audio_open_result result{};
    result.status = status;
    copy_text(result.detail, sizeof result.detail, detail);
    return result;
}

} // namespace

audio_open_result open_audio_file(audio_file& audio, std::FILE* file, audio_container container,
                                  float fs, int channel) {
    audio.sound = nullptr;
    audio.pos = 0;
    audio.len = 0;
    audio.failed = false;
    // libsndfile reads these two only from a stream it can position: through a pipe one
    // opens as damaged and the other as empty, which would measure nothing.
    if (!stream_is_seekable(file) &&
        (container == audio_container::flac || container == audio_container::caf)) {
        char name[96];
        major_format_name(sndfile_major_format(container), name, sizeof name);
        char detail[160];
        std::snprintf(detail, sizeof detail, "%s through a pipe", name);
        return refuse(audio_status::unsupported, detail);
    }

    SF_INFO info{};
    SNDFILE* sound = sf_open_fd(fileno(file), SFM_READ, &info, SF_FALSE);
    if (sound == nullptr) {
        char log[4096];
        log[0] = '\0';
        sf_command(nullptr, SFC_GET_LOG_INFO, log, sizeof log);
        if (sf_error(nullptr) == SF_ERR_UNSUPPORTED_ENCODING ||
            is_unimplemented(log, sf_strerror(nullptr))) {
            audio_open_result result = refuse(audio_status::unsupported, "");
            describe_format(container, log, result.detail, sizeof result.detail);
            return result;
        }
        return refuse(audio_status::damaged, sf_strerror(nullptr));
    }
    audio_open_result result{};
    result.rate = info.samplerate;
    result.channels = info.channels;
    if (info.channels > 1 && channel == 0) {
        result.status = audio_status::choose_channel;
    } else if (channel > info.channels) {
        result.status = audio_status::no_such_channel;
    } else if (static_cast<double>(info.samplerate) != static_cast<double>(fs)) {
        result.status = audio_status::rate_mismatch;
    } else {
        result.status = audio_status::ok;
    }
    if (result.status != audio_status::ok) {
        sf_close(sound);
        return result;
    }
    audio.sound = sound;
    audio.channels = info.channels;
    audio.channel = channel == 0 ? 0 : channel - 1;
    audio.capacity = audio_file::BLOCK_VALUES / static_cast<std::size_t>(info.channels);
    return result;
}

read_status read_audio_samples(audio_file& audio, float* samples, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        if (audio.pos == audio.len) {
            if (audio.failed || audio.sound == nullptr) {
                return audio.failed ? read_status::error : read_status::end;
            }
            const sf_count_t got = sf_readf_double(audio.sound, audio.block,
                                                   static_cast<sf_count_t>(audio.capacity));
            audio.pos = 0;
            audio.len = got > 0 ? static_cast<std::size_t>(got) : 0;
            if (audio.len == 0) {
                if (sf_error(audio.sound) != SF_ERR_NO_ERROR) {
                    audio.failed = true;
                    return read_status::error;
                }
                return read_status::end;
            }
        }
        const double* frame = audio.block + audio.pos * static_cast<std::size_t>(audio.channels);
        samples[done] = static_cast<float>(frame[audio.channel] * 32768.0);
        ++audio.pos;
        ++done;
    }
    return read_status::ok;
}

void close_audio_file(audio_file& audio) {
    if (audio.sound != nullptr) {
        sf_close(audio.sound);
        audio.sound = nullptr;
    }
}
