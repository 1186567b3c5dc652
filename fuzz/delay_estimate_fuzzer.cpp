// The delay estimate on arbitrary samples: the first byte picks the rate and the range, the
// second where the reference ends and the processed signal begins. Whatever the samples, a
// found lag lies within the range, a refusal carries no lag, and float samples give what
// their integers give.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "delay/delay_estimate.h"

using namespace lorvenk::delay;

namespace {

constexpr std::int32_t RATES[] = {8000, 11025, 16000, 44100, 48000, 96000};
constexpr std::int32_t RANGES_MS[] = {1, 5, 100, 1000};

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::int32_t fs = RATES[data[0] % 6];
    const std::int32_t range_ms = RANGES_MS[(data[0] / 6) % 4];
    const std::size_t samples = (size - 2) / 2;
    const std::size_t ref_count = samples * data[1] / 255;
    std::vector<std::int16_t> all(samples);
    if (samples > 0) {
        std::memcpy(all.data(), data + 2, 2 * samples);
    }
    const std::int16_t* ref = all.data();
    const std::int16_t* proc = all.data() + ref_count;
    const std::size_t proc_count = samples - ref_count;

    const delay_estimate e = estimate_delay(ref, ref_count, proc, proc_count, fs, range_ms);
    check(e.outcome != delay_outcome::bad_request);
    if (e.outcome == delay_outcome::found) {
        const std::int64_t reach = static_cast<std::int64_t>(range_ms) * fs / 1000;
        check(e.lag <= reach && -e.lag <= reach);
        check(e.confidence >= DELAY_CONFIDENCE_THRESHOLD && e.confidence <= 1.0f);
    } else {
        check(e.lag == 0);
    }
    const std::vector<float> fref(ref, ref + ref_count);
    const std::vector<float> fproc(proc, proc + proc_count);
    const delay_estimate f =
        estimate_delay(fref.data(), ref_count, fproc.data(), proc_count, fs, range_ms);
    check(f.outcome == e.outcome && f.lag == e.lag);
    return 0;
}
