#include "readers/audio_file.h"

#include <cerrno>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <sndfile.h>
#include <unistd.h>

#include "analysis/measurement_facts.h"
#include "readers/stream_head.h"
#include "readers/wav_layout.h"

namespace lorvenk::readers {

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

// The whole number that follows `key` in libsndfile's log; -1 when the key is missing.
std::int64_t log_number(const char* log, const char* key) {
    const char* at = std::strstr(log, key);
    if (at == nullptr) {
        return -1;
    }
    at += std::strlen(key);
    while (*at == ' ' || *at == ':' || *at == '(') {
        ++at;
    }
    if (*at < '0' || *at > '9') {
        return -1;
    }
    return std::strtoll(at, nullptr, 10);
}

// What the header says of the data beside what libsndfile will read of it: the frames it
// gives, and whether it gives data (some bytes or frames) at all. libsndfile reads a file as
// far as it goes and notes in its log where the header says more: a data chunk longer than
// the file ("data : 2000 (should be 1456)"), a frame count that the data does not hold, an
// AU data size beyond the end.
struct header_claim {
    std::int64_t frames; // -1: the log gives none
    bool gives_data;
};

header_claim claim_in_log(const char* log, std::int64_t frames_found) {
    header_claim claim{-1, false};
    const std::int64_t counts[] = {
        log_number(log, "Frame count read from 'COMM' chunk"),
        log_number(log, "does not match value from 'ds64' chunk of"),
    };
    for (const std::int64_t count : counts) {
        if (count > claim.frames) {
            claim.frames = count;
        }
    }
    // A data chunk's bytes against those the file holds: the frames found scale with them.
    const char* const data_keys[] = {"\ndata ", "Data Size"};
    for (const char* key : data_keys) {
        const char* line = std::strstr(log, key);
        if (line == nullptr) {
            continue;
        }
        const std::int64_t given = log_number(line, key + (key[0] == '\n' ? 1 : 0));
        const char* end = std::strchr(line + 1, '\n');
        const char* should = std::strstr(line, "(should be");
        // A WAV writer that streams leaves a size it cannot know as all ones or near 2 GiB
        // (0x7ffff000, say), which then holds for a file of any length; AU has a mark of
        // its own for that.
        const bool placeholder = key == data_keys[0] && given >= 0x7FFF0000;
        if (given > 0 && !placeholder && should != nullptr && (end == nullptr || should < end)) {
            const std::int64_t held = log_number(should, "(should be");
            claim.gives_data = true;
            if (held > 0 && held < given) {
                const auto scaled = static_cast<std::int64_t>(static_cast<double>(frames_found) *
                                                              static_cast<double>(given) /
                                                              static_cast<double>(held));
                claim.frames = scaled > claim.frames ? scaled : claim.frames;
            }
        }
    }
    // AU: a size of all ones means "unknown", as a stream's writer leaves it.
    const std::int64_t au_size = log_number(log, "Data Size");
    const std::int64_t au_offset = log_number(log, "Data Offset");
    const std::int64_t length = log_number(log, "Length");
    if (au_size > 0 && au_size != 0xFFFFFFFF && au_offset >= 0 && length >= 0 &&
        au_offset + au_size > length) {
        claim.gives_data = true;
    }
    claim.gives_data = claim.gives_data || claim.frames > 0;
    return claim;
}

void note_early_end(audio_file& audio) {
    audio.fault = audio_fault::damaged;
    describe_early_end(audio.reason, sizeof audio.reason, audio.frames_given, audio.header_frames,
                       audio.frame_len);
}

void note_sample_not_finite(audio_file& audio, double value) {
    audio.fault = audio_fault::not_finite;
    describe_not_finite(audio.reason, sizeof audio.reason, audio.handed_out, value);
}

audio_open_result refuse(audio_status status, const char* detail) {
    audio_open_result result{};
    result.status = status;
    copy_text(result.detail, sizeof result.detail, detail);
    return result;
}

// Compares what the header of a file that can be positioned says with what libsndfile
// found in the file; gives the frames to expect in `header_frames`. A stream is not
// checked: its writer may not have known the length, and leaves a placeholder.
audio_open_result check_header(SNDFILE* sound, const SF_INFO& info, audio_container container,
                               std::int64_t& header_frames) {
    audio_open_result result{};
    result.status = audio_status::ok;
    result.rate = info.samplerate;
    result.channels = info.channels;
    if (info.frames == SF_COUNT_MAX) {
        // libsndfile counts an Ogg file's frames from its last page; without one, the file
        // was cut short.
        if (container == audio_container::ogg) {
            return refuse(audio_status::damaged, "ends before its last page");
        }
        return result;
    }
    char log[16384];
    log[0] = '\0';
    sf_command(sound, SFC_GET_LOG_INFO, log, sizeof log);
    const header_claim claim = claim_in_log(log, info.frames);
    if (info.frames == 0 && claim.gives_data) {
        return refuse(audio_status::damaged, "its header places the audio data outside the file");
    }
    header_frames = claim.frames > info.frames ? claim.frames : info.frames;
    return result;
}

} // namespace

void describe_early_end(char* out, std::size_t size, std::int64_t frames_given,
                        std::int64_t header_frames, std::uint16_t frame_len) {
    const std::int64_t len = frame_len > 0 ? frame_len : 1;
    const std::int64_t got = frames_given / len;
    const std::int64_t whole = header_frames / len;
    if (got < whole) {
        std::snprintf(out, size, "ends after %" PRId64 " of %" PRId64 " frames", got, whole);
    } else {
        std::snprintf(out, size, "ends after %" PRId64 " of %" PRId64 " samples", frames_given,
                      header_frames);
    }
}

void describe_not_finite(char* out, std::size_t size, std::int64_t index, double value) {
    if (std::isnan(value)) {
        std::snprintf(out, size, "sample %" PRId64 " is NaN", index);
    } else if (std::isinf(value)) {
        std::snprintf(out, size, "sample %" PRId64 " is %sinfinity", index, value > 0 ? "+" : "-");
    } else {
        std::snprintf(out, size, "sample %" PRId64 " is %g, beyond a float on the 16-bit scale",
                      index, value);
    }
}

bool beyond_float_scale(double value) {
    return !(std::fabs(value * 32768.0) <= static_cast<double>(FLT_MAX));
}

audio_open_result open_audio_file(audio_file& audio, std::FILE* file, audio_container container,
                                  float fs, int channel) {
    audio.sound = nullptr;
    audio.pos = 0;
    audio.len = 0;
    audio.failed = false;
    audio.frames_given = 0;
    audio.header_frames = -1;
    audio.handed_out = 0;
    audio.frame_len = analysis::frame_length_at(fs);
    audio.fault = audio_fault::none;
    audio.reason[0] = '\0';
    // libsndfile reads these only from a stream it can position: through a pipe FLAC opens
    // as damaged, CAF as empty, and RF64 loses samples at its end.
    const bool seekable = stream_is_seekable(file);
    if (!seekable && (container == audio_container::flac || container == audio_container::caf ||
                      container == audio_container::rf64)) {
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
    audio.container = container;
    audio.file_start = seekable ? lseek(fileno(file), 0, SEEK_CUR) : -1;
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
    if (result.status == audio_status::ok && seekable) {
        result = check_header(sound, info, container, audio.header_frames);
    }
    // libsndfile reads the last data chunk, a reader by place the first: neither is right.
    if (result.status == audio_status::ok && seekable && container == audio_container::wav &&
        wav_has_several_data_chunks(fileno(file), audio.file_start)) {
        result = refuse(audio_status::damaged, "it holds more than one data chunk");
    }
    if (result.status != audio_status::ok) {
        sf_close(sound);
        return result;
    }
    audio.sound = sound;
    audio.frames_held = info.frames;
    audio.subformat = info.format & SF_FORMAT_SUBMASK;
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
            const sf_count_t given =
                sf_readf_double(audio.sound, audio.block, static_cast<sf_count_t>(audio.capacity));
            audio.pos = 0;
            audio.len = given > 0 ? static_cast<std::size_t>(given) : 0;
            audio.frames_given += static_cast<std::int64_t>(audio.len);
            // libsndfile may report an error with the frames of a short read and clear it on
            // the next call: it is looked for after every read.
            if (sf_error(audio.sound) != SF_ERR_NO_ERROR) {
                audio.failed = true;
                if (sf_error(audio.sound) == SF_ERR_SYSTEM) {
                    audio.fault = audio_fault::unreadable;
                } else if (audio.frames_given < audio.header_frames) {
                    note_early_end(audio);
                } else {
                    audio.fault = audio_fault::damaged;
                    copy_text(audio.reason, sizeof audio.reason, sf_strerror(audio.sound));
                }
                return read_status::error;
            }
            if (audio.len == 0) {
                if (audio.frames_given < audio.header_frames) {
                    audio.failed = true;
                    note_early_end(audio);
                    return read_status::error;
                }
                return read_status::end;
            }
        }
        const double value = audio.block[audio.pos * static_cast<std::size_t>(audio.channels) +
                                         static_cast<std::size_t>(audio.channel)];
        const double scaled = value * 32768.0;
        if (beyond_float_scale(value)) {
            audio.failed = true;
            audio.pos = audio.len;
            note_sample_not_finite(audio, value);
            return read_status::error;
        }
        samples[done] = static_cast<float>(scaled);
        ++audio.pos;
        ++audio.handed_out;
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

} // namespace lorvenk::readers
