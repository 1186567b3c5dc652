#include "run/fault_mapping.h"

#include "readers/audio_signature.h"

using namespace lorvenk::readers;
using namespace lorvenk::delay;

namespace lorvenk::run {

namespace {

// The container as the refusal of a flag file names it, after "is ".
const char* container_named(audio_container container) {
    // Without a default, a compiler can warn about a container that has no case; the return after
    // the switch serves values outside the enumeration.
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

run_fault opened_signal_fault(const audio_open_result& opened, const char* path, float fs,
                              int channel) {
    switch (opened.status) {
    case audio_status::ok:
        return NO_FAULT;
    case audio_status::unsupported:
        return fault_with_detail(fault::unsupported_format, path, opened.detail);
    case audio_status::damaged:
        return fault_with_detail(fault::damaged_audio, path, opened.detail);
    // The number attached differs by case: the opened result's channel count here, the run's
    // chosen channel in the next, and both rates, the opened one first, in the last.
    case audio_status::choose_channel:
        return fault_with(fault::choose_channel, path, opened.channels);
    case audio_status::no_such_channel:
        return fault_with(fault::no_such_channel, path, channel);
    case audio_status::rate_mismatch:
        return fault_with(fault::file_rate_mismatch, path, opened.rate, static_cast<double>(fs));
    }
    return NO_FAULT;
}

run_fault signal_read_fault(const signal_reader* reader, fault read_error, const char* path) {
    if (reader == nullptr) {
        return fault_of(read_error, path);
    }
    if (!reader->is_audio) {
        return fault_with_reason(read_error, path, reader->raw.error);
    }
    switch (reader->audio.fault) {
    case audio_fault::none:
    case audio_fault::unreadable:
        return fault_of(read_error, path);
    case audio_fault::damaged:
        return fault_with_detail(fault::damaged_audio, path, reader->audio.reason);
    case audio_fault::not_finite:
        return fault_with_detail(fault::not_finite_sample, path, reader->audio.reason);
    }
    return fault_of(read_error, path);
}

run_fault flag_file_fault(const sample_reader& reader, const char* path) {
    // Examines the bytes not yet consumed, from `pos` to `len`, without moving `pos`, so a file
    // that passes can still be read as flags from the same place.
    const audio_container container =
        audio_container_of(reader.block + reader.pos, reader.len - reader.pos);
    if (container == audio_container::none) {
        return NO_FAULT;
    }
    return fault_with_detail(fault::flags_are_audio, path, container_named(container));
}

run_fault band_table_fault(const lorvenk_fault& f) {
    const auto lower = static_cast<double>(f.lower_hz);
    const auto upper = static_cast<double>(f.upper_hz);
    switch (f.error) {
    case LORVENK_OK:
        return NO_FAULT;
    case LORVENK_ERROR_BAD_RATE:
        return fault_of(fault::bad_rate);
    case LORVENK_ERROR_BAD_BAND_COUNT:
    case LORVENK_ERROR_BAD_BAND_EDGE:
        return fault_of(fault::bad_bands);
    case LORVENK_ERROR_BAD_ORDER:
        return fault_with(fault::bad_band_order, nullptr, lower, upper);
    case LORVENK_ERROR_LOW_RESOLUTION:
        return fault_of(fault::low_resolution);
    case LORVENK_ERROR_BAD_RESOLUTION:
        return fault_of(fault::bad_resolution);
    case LORVENK_ERROR_EMPTY_BAND:
        return fault_with(fault::empty_band, nullptr, lower, upper);
    case LORVENK_ERROR_NO_BANDS:
        return fault_of(fault::no_bands);
    case LORVENK_ERROR_OUT_OF_MEMORY:
        return fault_of(fault::out_of_memory);
    default:
        return fault_of(fault::cannot_measure, lorvenk_error_message(f.error));
    }
}

run_fault delay_fault(delay_outcome outcome, const char* reference_name,
                      const char* processed_name) {
    if (outcome == delay_outcome::found) {
        return NO_FAULT;
    }
    const fault kind =
        outcome == delay_outcome::out_of_memory ? fault::delay_no_memory : fault::delay_not_found;
    run_fault f = fault_with_detail(kind, reference_name, delay_refusal_reason(outcome));
    f.second_path = processed_name;
    return f;
}

} // namespace lorvenk::run
