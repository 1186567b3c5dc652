#include "readers/audio_signature.h"

#include <cstring>

#include <sndfile.h>

namespace lorvenk::readers {

namespace {

// Whether the four bytes at `at` of the `len` bytes of `head` are `id`.
bool has_id(const unsigned char* head, std::size_t len, std::size_t at, const char* id) {
    // The length is tested before the bytes, so memcmp stays inside the head: with len 11, an id
    // at byte 8 would need 12 bytes and the answer is false.
    return len >= at + 4 && std::memcmp(head + at, id, 4) == 0;
}

// The "riff" GUID that opens a Sony Wave64 file.
constexpr unsigned char W64_RIFF[16] = {0x72, 0x69, 0x66, 0x66, 0x2E, 0x91, 0xCF, 0x11,
                                        0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};

} // namespace

audio_container audio_container_of(const unsigned char* head, std::size_t len) {
    const bool wave = has_id(head, len, 8, "WAVE");
    if ((has_id(head, len, 0, "RIFF") || has_id(head, len, 0, "RIFX")) && wave) {
        return audio_container::wav;
    }
    if (has_id(head, len, 0, "RF64") && wave) {
        return audio_container::rf64;
    }
    // The whole GUID must match, because its first four bytes alone spell "riff" and would prove
    // little.
    if (len >= sizeof W64_RIFF && std::memcmp(head, W64_RIFF, sizeof W64_RIFF) == 0) {
        return audio_container::w64;
    }
    if (has_id(head, len, 0, "FORM") &&
        (has_id(head, len, 8, "AIFF") || has_id(head, len, 8, "AIFC"))) {
        return audio_container::aiff;
    }
    if (has_id(head, len, 0, "caff")) {
        return audio_container::caf;
    }
    if (has_id(head, len, 0, "fLaC")) {
        return audio_container::flac;
    }
    if (has_id(head, len, 0, "OggS")) {
        return audio_container::ogg;
    }
    // An au file may be stored in either byte order; "dns." is the same magic reversed.
    if (has_id(head, len, 0, ".snd") || has_id(head, len, 0, "dns.")) {
        return audio_container::au;
    }
    return audio_container::none;
}

int sndfile_major_format(audio_container container) {
    switch (container) {
    case audio_container::none:
        return 0;
    case audio_container::wav:
        return SF_FORMAT_WAV;
    case audio_container::rf64:
        return SF_FORMAT_RF64;
    case audio_container::w64:
        return SF_FORMAT_W64;
    case audio_container::aiff:
        return SF_FORMAT_AIFF;
    case audio_container::caf:
        return SF_FORMAT_CAF;
    case audio_container::flac:
        return SF_FORMAT_FLAC;
    case audio_container::ogg:
        return SF_FORMAT_OGG;
    case audio_container::au:
        return SF_FORMAT_AU;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

} // namespace lorvenk::readers
