/*
 * Chooses the fault to report for a signal or flag file that cannot be used, starting from the
 * caller's read error or from the file's first unread bytes.
 */
#include "app/signal_fault.h"

#include "readers/audio_signature.h"

namespace {

// The container as the refusal of a flag file names it, after "is ".
const char* container_named(audio_container container) {
    // Each name carries its article, as the message reads "VAD file x is a WAV file".
    switch (container) {
    case audio_container::none:
        return "an unknown";
    case audio_container::wav:
        return "a WAV";
    case audio_container::rf64:
        return "an RF64";
    case audio_container::w64:
        return "a Wave64";
    case audio_container::aiff:
        return "an AIFF";
    case audio_container::caf:
        return "a CAF";
    case audio_container::flac:
        return "a FLAC";
    case audio_container::ogg:
        return "an Ogg";
    case audio_container::au:
        return "an AU";
    }
    return "an unknown";
}

} // namespace

run_fault signal_read_fault(const signal_reader& reader, fault read_error, const char* path) {
    run_fault f = fault_of(read_error, path);
    if (!reader.is_audio) {
        return f;
    }
    switch (reader.audio.fault) {
    // The audio reader has no finding about the contents here, so the caller's read error stands,
    // without a detail.
    case audio_fault::none:
    case audio_fault::unreadable:
        return f;
    case audio_fault::damaged:
        f.kind = fault::damaged_audio;
        break;
    case audio_fault::not_finite:
        f.kind = fault::not_finite_sample;
        break;
    }
    f.detail = reader.audio.reason;
    return f;
}

run_fault flag_file_fault(const sample_reader& reader, const char* path) {
    // Looks only at bytes already buffered and leaves `pos` alone, so an accepted file still
    // yields its flags from the start.
    const audio_container container =
        audio_container_of(reader.block + reader.pos, reader.len - reader.pos);
    if (container == audio_container::none) {
        return NO_FAULT;
    }
    run_fault f = fault_of(fault::flags_are_audio, path);
    f.detail = container_named(container);
    return f;
}
