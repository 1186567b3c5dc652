#pragma once

#include <cstddef>

namespace lorvenk::readers {

// Bytes at the start of a file that decide whether it is an audio file.
constexpr std::size_t AUDIO_SIGNATURE_BYTES = 16;

// The container whose signature a file starts with. Anything else is raw samples, even a file
// that merely starts like one of these ("RIFF" without "WAVE" at byte 8, say).
enum class audio_container { none, wav, rf64, w64, aiff, caf, flac, ogg, au };

audio_container audio_container_of(const unsigned char* head, std::size_t len);

// libsndfile's major format code of a container, for its own name of the format.
int sndfile_major_format(audio_container container);

} // namespace lorvenk::readers
