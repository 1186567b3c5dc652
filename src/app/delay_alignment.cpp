/*
 * Brings two signals into step by dropping samples from the start of whichever one runs late. With
 * a given delay it only skips; in estimate mode it first reads the head of both signals, hands
 * those samples back to the readers, and computes the lag from the same buffers. Because the
 * samples were handed back, the skip counts from the first sample in both modes.
 */
#include "app/delay_alignment.h"

#include <new>

#include "app/signal_fault.h"
#include "delay/delay_estimate.h"

namespace {

// Reads what the estimate examines of one signal into `into`.
bool read_examined(signal_reader& reader, std::size_t examined, std::vector<float>& into) {
    // Sized for the full request, then cut to what arrived: a signal of 300 samples asked for 1000
    // leaves 300, and coming up short is no error.
    into.resize(examined);
    std::size_t got = 0;
    const read_status status = read_signal_available(reader, into.data(), examined, got);
    into.resize(got);
    return status != read_status::error;
}

run_fault refused(const run_setup& setup, delay_outcome outcome) {
    run_fault f = fault_of(fault::delay_not_found, setup.reference_path);
    f.second_path = setup.processed_path;
    f.detail = delay_refusal_reason(outcome);
    return f;
}

run_fault estimate(const run_setup& setup, signal_reader& reference, signal_reader& processed,
                   read_ahead& ahead, std::int32_t& samples, float& confidence) {
    const auto fs = static_cast<std::int32_t>(setup.fs);
    const std::size_t examined = delay_examined_samples(fs);
    // Running out of memory while the buffers grow ends as a refused estimate with its own reason
    // instead of an exception.
    try {
        if (!read_examined(reference, examined, ahead.reference)) {
            return signal_read_fault(reference, fault::read_reference, setup.reference_path);
        }
        if (!read_examined(processed, examined, ahead.processed)) {
            return signal_read_fault(processed, fault::read_processed, setup.processed_path);
        }
    } catch (const std::bad_alloc&) {
        return refused(setup, delay_outcome::out_of_memory);
    }
    replay_signal(reference, ahead.reference.data(), ahead.reference.size());
    replay_signal(processed, ahead.processed.data(), ahead.processed.size());
    const delay_estimate e =
        estimate_delay(ahead.reference.data(), ahead.reference.size(), ahead.processed.data(),
                       ahead.processed.size(), fs, setup.delay.range_ms);
    if (e.outcome != delay_outcome::found) {
        return refused(setup, e.outcome);
    }
    samples = e.lag;
    confidence = e.confidence;
    return NO_FAULT;
}

}  // namespace

run_fault align_signals(const run_setup& setup, signal_reader& reference,
                        signal_reader& processed, read_ahead& ahead, std::int32_t& samples,
                        float& confidence) {
    // Stays in place unless a delay is found, since estimate writes samples and confidence only on
    // success.
    samples = setup.delay.samples;
    confidence = 0.0f;
    if (setup.delay.mode == delay_mode::estimate) {
        const run_fault f = estimate(setup, reference, processed, ahead, samples, confidence);
        if (f.kind != fault::none) {
            return f;
        }
    }
    // A signal shorter than the skip simply ends: no frame pair is measured.
    if (samples > 0 && skip_signal(processed, static_cast<std::uint64_t>(samples)) ==
                           read_status::error) {
        return signal_read_fault(processed, fault::read_processed, setup.processed_path);
    }
    // Widened to 64 bits before the sign is turned, as the smallest 32-bit value has no positive
    // counterpart. A delay of -480 skips 480 reference samples.
    if (samples < 0 && skip_signal(reference, static_cast<std::uint64_t>(
                                                 -static_cast<std::int64_t>(samples))) ==
                           read_status::error) {
        return signal_read_fault(reference, fault::read_reference, setup.reference_path);
    }
    return NO_FAULT;
}
