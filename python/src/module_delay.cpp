/*
 * Lines up the two signals before they are measured: the lag is taken from the request or
 * estimated from the start of both inputs, and the late signal then loses that many samples. The
 * estimate only looks ahead, so both inputs still stand at their first sample when the skipping
 * begins. Failures come back as a module_fault whose text is already rendered.
 */
#include "module_delay.h"

#include "delay/delay_estimate.h"
#include "tool_message.h"

namespace {

module_fault file_fault(const input_reader& in, fault kind, const std::string& path) {
    return module_fault{module_fault_kind::file, tool_message(read_fault_of(in, kind, path))};
}

// An array is named as what it stands for; a file by its path as given.
const char* name_of(const module_input& input, const char* array_name) {
    // The result points into the request's path or at the literal passed in, so it is good only
    // while the request lives.
    return input.items != nullptr || input.path.empty() ? array_name : input.path.c_str();
}

module_fault estimate(const module_request& request, input_reader& reference,
                      input_reader& processed, module_read_ahead& ahead, std::int32_t& samples,
                      float& confidence) {
    // Every rate that passed the measurement's checks is a whole number of hertz.
    const auto fs = static_cast<std::int32_t>(request.fs);
    const std::size_t examined = delay_examined_samples(fs);
    if (look_ahead(reference, examined, ahead.reference) == read_status::error) {
        return file_fault(reference, fault::read_reference, request.reference.path);
    }
    if (look_ahead(processed, examined, ahead.processed) == read_status::error) {
        return file_fault(processed, fault::read_processed, request.processed.path);
    }
    // The lengths are passed separately because a signal shorter than `examined` fills its vector
    // only in part.
    const delay_estimate e =
        estimate_delay(ahead.reference.data(), ahead.reference.size(), ahead.processed.data(),
                       ahead.processed.size(), fs, request.delay.range_ms);
    // Only a found lag writes `samples` and `confidence`; the other outcomes leave what
    // align_inputs put there.
    switch (e.outcome) {
    case delay_outcome::found:
        samples = e.lag;
        confidence = e.confidence;
        return module_fault{module_fault_kind::none, std::string()};
    case delay_outcome::out_of_memory:
        return module_fault{module_fault_kind::memory, std::string()};
    default: {
        run_fault f = fault_of(fault::delay_not_found,
                               name_of(request.reference, "the reference array"));
        f.second_path = name_of(request.processed, "the processed array");
        f.detail = delay_refusal_reason(e.outcome);
        return module_fault{module_fault_kind::delay, tool_message(f)};
    }
    }
}

// Drops `count` samples a piece at a time, so that a long skip stops when the run does.
read_status skip_checked(input_reader& in, std::uint64_t count, run_check& check) {
    constexpr std::uint64_t PIECE = 1 << 16;
    while (count > 0) {
        // A stop comes back as an error, like a failed read; run_module_request later replaces the
        // file fault that align_inputs builds from it.
        if (!run_goes_on(check)) {
            return read_status::error;
        }
        // A skip of 150000 samples goes as 65536, 65536 and 18928.
        const std::uint64_t piece = count < PIECE ? count : PIECE;
        const read_status status = skip_samples(in, piece);
        // A status of `end` leaves the loop too, and align_inputs lets it pass, since it tests
        // only for an error.
        if (status != read_status::ok) {
            return status;
        }
        count -= piece;
    }
    return read_status::ok;
}

} // namespace

module_fault align_inputs(const module_request& request, input_reader& reference,
                          input_reader& processed, module_read_ahead& ahead, run_check& check,
                          std::int32_t& samples, float& confidence) {
    // A delay given as a number is final here; an estimate overwrites both values.
    samples = request.delay.samples;
    confidence = 0.0f;
    if (request.delay.mode == delay_mode::estimate) {
        const module_fault f = estimate(request, reference, processed, ahead, samples, confidence);
        if (f.kind != module_fault_kind::none) {
            return f;
        }
    }
    if (request.delay_only) {
        return module_fault{module_fault_kind::none, std::string()};
    }
    // The late signal loses its first samples: the processed one for a positive delay.
    if (samples > 0 && skip_checked(processed, static_cast<std::uint64_t>(samples), check) ==
                           read_status::error) {
        return file_fault(processed, fault::read_processed, request.processed.path);
    }
    // The lag is widened before its sign is turned, because negating the lowest 32-bit value would
    // overflow. A lag of -480 drops 480 reference samples.
    if (samples < 0 &&
        skip_checked(reference, static_cast<std::uint64_t>(-static_cast<std::int64_t>(samples)),
                     check) == read_status::error) {
        return file_fault(reference, fault::read_reference, request.reference.path);
    }
    return module_fault{module_fault_kind::none, std::string()};
}
