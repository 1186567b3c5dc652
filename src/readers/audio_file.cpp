#include "readers/audio_file.h"

#include <cerrno>
#include <cstring>

#include <sndfile.h>
#include <unistd.h>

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

// The codec that an open failed on, as libsndfile's log names it while it reads the header:
// a WAV format tag it does not know, the subformat of an extensible WAV it does not implement,
// or an AIFC compression type. libsndfile's error codes beyond the four public ones are not
// part of its interface, so the log tells a codec it lacks from a broken file.
bool unknown_codec(const char* log, const char* reason, char* out, std::size_t size) {
    char value[128];
    if (log_value(log, "Unimplemented format", value, sizeof value)) {
        std::snprintf(out, size, "format %s", value);
        return true;
    }
    if (log_value(log, "Format        ", value, sizeof value) &&
        std::strstr(value, "Unknown format") != nullptr) {
        std::snprintf(out, size, "format %s", value);
        return true;
    }
    if (std::strstr(reason, "unimplemented") != nullptr &&
        log_value(log, "esf_field1", value, sizeof value)) {
        std::snprintf(out, size, "subformat %s", value);
        return true;
    }
    return false;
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

    // libsndfile closes the descriptor of an open that fails even when told to leave it
    // open (1.2.0); the caller's stream would then close that number a second time, and in a
    // process with threads it may by then be another file's. libsndfile gets a duplicate of
    // its own, which it closes in every case.
    const int descriptor = dup(fileno(file));
    if (descriptor < 0) {
        return refuse(audio_status::damaged, std::strerror(errno));
    }
    SF_INFO info{};
    SNDFILE* sound = sf_open_fd(descriptor, SFM_READ, &info, SF_TRUE);
    if (sound == nullptr) {
        char log[4096];
        log[0] = '\0';
        sf_command(nullptr, SFC_GET_LOG_INFO, log, sizeof log);
        char codec[160];
        const bool lacks_codec = unknown_codec(log, sf_strerror(nullptr), codec, sizeof codec);
        if (lacks_codec || sf_error(nullptr) == SF_ERR_UNSUPPORTED_ENCODING) {
            char name[64];
            major_format_name(sndfile_major_format(container), name, sizeof name);
            audio_open_result result = refuse(audio_status::unsupported, "");
            if (lacks_codec) {
                std::snprintf(result.detail, sizeof result.detail, "%s, %s", name, codec);
            } else {
                copy_text(result.detail, sizeof result.detail, name);
            }
            return result;
        }
        return refuse(audio_status::damaged, sf_strerror(nullptr));
    }
    audio_open_result result{};
    result.rate = info.samplerate;
    result.channels = info.channels;
    if (info.channels > 1 && channel == 0) {
        result.status = audio_status::choose_channel;
    } else if (info.channels > 1 && channel > info.channels) {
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
    audio.channel = info.channels == 1 || channel == 0 ? 0 : channel - 1;
    audio.capacity = audio_file::BLOCK_VALUES / static_cast<std::size_t>(info.channels);
    return result;
}

read_status read_audio_samples(audio_file& audio, float* samples, std::size_t count) {
    std::size_t got = 0;
    return read_audio_counted(audio, samples, count, got);
}

read_status read_audio_counted(audio_file& audio, float* samples, std::size_t count,
                               std::size_t& got) {
    std::size_t& done = got;
    done = 0;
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
