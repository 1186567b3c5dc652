#include "delay/delay_estimate.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "delay/decimator.h"
#include "analysis/kiss_plan.h"
#include "delay/lag_peak.h"
#include "delay/part_energy.h"
#include "delay/phat_weighting.h"

using lorvenk::detail::fast_real_size;
using lorvenk::detail::kiss_plan;
using lorvenk::detail::make_kiss_plan;

namespace {

// Below a mean square of one 16-bit step squared a signal holds nothing to align.
constexpr float SILENT_MEAN_SQUARE = 1.0f;

// The chosen peak must stand at least this far above every other: a steady tone or any
// periodic signal correlates about equally at every period and would pass a weaker test.
constexpr float CLEAR_PEAK_SHARE = 0.5f;

// Lags this close to the chosen one belong to its own lobe (about half a millisecond at the
// decimated rate).
constexpr std::int32_t COARSE_GUARD = 4;

// Below this share of its energy left in the decimated copy, a signal is searched at its
// full rate.
constexpr double KEPT_ENERGY_SHARE = 0.01;

// The fine search: blocks of the full-rate signals, lined up by the coarse lag, whose
// cross-spectra add up before the weighting. The loudest blocks carry the most phase
// information and bound the work to a few milliseconds at any length.
constexpr std::size_t FINE_BLOCK = ENERGY_PART;
constexpr std::size_t FINE_BLOCKS_USED = 64;
// The coarse lag is good to about one decimated sample; the fine window spans four.
constexpr std::int32_t FINE_WINDOW_FACTORS = 4;

bool clearly_highest(const lag_peak& peak) {
    return peak.runner_up < CLEAR_PEAK_SHARE * peak.height;
}

template <typename Sample>
float sample_at(const Sample* x, std::size_t count, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= count) {
        return 0.0f;
    }
    return static_cast<float>(x[index]);
}

delay_outcome check_not_silent(std::size_t count, float energy, delay_outcome silent) {
    if (!std::isfinite(energy)) {
        return delay_outcome::no_clear_peak;
    }
    if (count == 0 ||
        static_cast<float>(static_cast<double>(energy) / count) < SILENT_MEAN_SQUARE) {
        return silent;
    }
    return delay_outcome::found;
}

// One signal as the searches see it: its samples and their energy, whole and by parts.
template <typename Sample>
struct search_signal {
    const Sample* samples;
    std::size_t count;
    const part_energy& energy;
};

// What the coarse search found, or that the decimated copies lost the signal.
enum class coarse_status { found, refused, needs_full_rate };

// The wide search over the whole range, on the decimated signals. Lags are decimated samples.
template <typename Sample>
coarse_status coarse_search(const decimator& d, const search_signal<Sample>& reference,
                            const search_signal<Sample>& processed, std::int64_t range,
                            lag_peak& peak, delay_outcome& outcome) {
    const Sample* ref = reference.samples;
    const Sample* proc = processed.samples;
    const std::size_t ref_count = reference.count;
    const std::size_t proc_count = processed.count;
    const float ref_energy = reference.energy.total;
    const float proc_energy = processed.energy.total;
    const std::size_t ref_short = decimated_count(d, ref_count);
    const std::size_t proc_short = decimated_count(d, proc_count);
    const std::size_t longest = std::max(ref_short, proc_short);
    std::int64_t short_range = (range + d.factor - 1) / d.factor;
    short_range = std::min<std::int64_t>(short_range, static_cast<std::int64_t>(longest) - 1);
    // Zeros past both signals keep the circular correlation linear over the range.
    const std::size_t size = fast_real_size(longest + static_cast<std::size_t>(short_range) + 1);
    const std::size_t bins = size / 2 + 1;
    outcome = delay_outcome::no_clear_peak;

    std::vector<float> x(size, 0.0f);
    std::vector<float> y(size, 0.0f);
    decimate(d, ref, ref_count, x.data());
    decimate(d, proc, proc_count, y.data());
    if (d.factor > 1) {
        // A signal whose energy lies above the decimated band (a high tone, a high-passed
        // recording) leaves only filter leakage behind, which must not decide the lag.
        part_energy kept_ref;
        part_energy kept_proc;
        measure_part_energy(x.data(), ref_short, kept_ref);
        measure_part_energy(y.data(), proc_short, kept_proc);
        if (static_cast<double>(kept_ref.total) * d.factor <
                KEPT_ENERGY_SHARE * static_cast<double>(ref_energy) ||
            static_cast<double>(kept_proc.total) * d.factor <
                KEPT_ENERGY_SHARE * static_cast<double>(proc_energy)) {
            return coarse_status::needs_full_rate;
        }
    }

    kiss_plan forward;
    kiss_plan inverse;
    if (!make_kiss_plan(forward, size, false) || !make_kiss_plan(inverse, size, true)) {
        outcome = delay_outcome::out_of_memory;
        return coarse_status::refused;
    }
    std::vector<kiss_fft_cpx> xs(bins);
    std::vector<kiss_fft_cpx> ys(bins);
    kiss_fftr(forward.cfg, x.data(), xs.data());
    kiss_fftr(forward.cfg, y.data(), ys.data());
    cross_spectrum_in_place(xs.data(), ys.data(), bins);
    if (!weigh_phase(xs.data(), bins)) {
        return coarse_status::refused;
    }
    kiss_fftri(inverse.cfg, xs.data(), x.data());
    const auto r = static_cast<std::int32_t>(short_range);
    if (!find_lag_peak(x.data(), size, -r, r, COARSE_GUARD, peak)) {
        return coarse_status::refused;
    }
    if (!clearly_highest(peak)) {
        return coarse_status::refused;
    }
    outcome = delay_outcome::found;
    return coarse_status::found;
}

struct fine_block {
    std::int64_t start;
    float score;
};

// Where the fine search looks: within `window` full-rate samples of `coarse_lag`, a peak
// standing clear of every other lag beyond `guard`.
struct fine_window {
    std::int64_t coarse_lag;
    std::int32_t window;
    std::int32_t guard;
};

// The narrow search at the full rate around the coarse lag: the final lag.
template <typename Sample>
delay_outcome fine_search(const search_signal<Sample>& reference,
                          const search_signal<Sample>& processed, std::int64_t range,
                          const fine_window& around, std::int32_t& lag) {
    const Sample* ref = reference.samples;
    const Sample* proc = processed.samples;
    const std::size_t ref_count = reference.count;
    const std::size_t proc_count = processed.count;
    const part_energy& ref_energy = reference.energy;
    const part_energy& proc_energy = processed.energy;
    const std::int64_t coarse_lag = around.coarse_lag;
    const std::int32_t window = around.window;
    const std::int32_t guard = around.guard;
    std::vector<fine_block> blocks;
    blocks.reserve(ref_energy.parts.size());
    const auto block = static_cast<std::int64_t>(FINE_BLOCK);
    for (std::size_t j = 0; j < ref_energy.parts.size(); ++j) {
        const auto s = static_cast<std::int64_t>(j) * block;
        const float lined_up = span_energy(proc_energy, s + coarse_lag);
        const auto score = static_cast<float>(static_cast<double>(ref_energy.parts[j]) *
                                              static_cast<double>(lined_up));
        if (score > 0.0f) {
            blocks.push_back({s, score});
        }
    }
    if (blocks.empty()) {
        return delay_outcome::no_clear_peak;
    }
    const std::size_t used = std::min(blocks.size(), FINE_BLOCKS_USED);
    std::partial_sort(blocks.begin(), blocks.begin() + static_cast<std::ptrdiff_t>(used),
                      blocks.end(), [](const fine_block& a, const fine_block& b) {
                          return a.score > b.score || (a.score == b.score && a.start < b.start);
                      });

    const std::size_t size = 2 * FINE_BLOCK;
    const std::size_t bins = size / 2 + 1;
    kiss_plan forward;
    kiss_plan inverse;
    if (!make_kiss_plan(forward, size, false) || !make_kiss_plan(inverse, size, true)) {
        return delay_outcome::out_of_memory;
    }
    std::vector<float> x(size, 0.0f);
    std::vector<float> y(size, 0.0f);
    std::vector<kiss_fft_cpx> xs(bins);
    std::vector<kiss_fft_cpx> ys(bins);
    std::vector<kiss_fft_cpx> cross(bins, kiss_fft_cpx{0.0f, 0.0f});
    for (std::size_t b = 0; b < used; ++b) {
        const std::int64_t s = blocks[b].start;
        for (std::int64_t i = 0; i < block; ++i) {
            x[i] = sample_at(ref, ref_count, s + i);
            y[i] = sample_at(proc, proc_count, s + coarse_lag + i);
        }
        kiss_fftr(forward.cfg, x.data(), xs.data());
        kiss_fftr(forward.cfg, y.data(), ys.data());
        add_cross_spectrum(xs.data(), ys.data(), cross.data(), bins);
    }
    if (!weigh_phase(cross.data(), bins)) {
        return delay_outcome::no_clear_peak;
    }
    kiss_fftri(inverse.cfg, cross.data(), x.data());
    const auto lowest = static_cast<std::int32_t>(std::max<std::int64_t>(-window, -range - coarse_lag));
    const auto highest = static_cast<std::int32_t>(std::min<std::int64_t>(window, range - coarse_lag));
    lag_peak peak{};
    if (lowest > highest || !find_lag_peak(x.data(), size, lowest, highest, guard, peak) ||
        !clearly_highest(peak)) {
        return delay_outcome::no_clear_peak;
    }
    // A peak on the window's edge is the flank of one outside it: the coarse lag was wrong.
    if (peak.lag == -window || peak.lag == window) {
        return delay_outcome::no_clear_peak;
    }
    lag = static_cast<std::int32_t>(coarse_lag + peak.lag);
    return delay_outcome::found;
}

template <typename Sample>
delay_estimate estimate(const Sample* ref, std::size_t ref_count, const Sample* proc,
                        std::size_t proc_count, std::int32_t fs, std::int32_t range_ms) {
    delay_estimate result{delay_outcome::no_clear_peak, 0, 1.0f};
    if (fs <= 0 || range_ms < DELAY_MIN_RANGE_MS || range_ms > DELAY_MAX_RANGE_MS ||
        (ref == nullptr && ref_count > 0) || (proc == nullptr && proc_count > 0)) {
        result.outcome = delay_outcome::bad_request;
        return result;
    }
    const std::size_t examined = delay_examined_samples(fs);
    ref_count = std::min(ref_count, examined);
    proc_count = std::min(proc_count, examined);

    const auto ref_n = static_cast<std::int64_t>(ref_count);
    const auto proc_n = static_cast<std::int64_t>(proc_count);

    try {
        part_energy ref_energy;
        part_energy proc_energy;
        measure_part_energy(ref, ref_count, ref_energy);
        measure_part_energy(proc, proc_count, proc_energy);
        result.outcome =
            check_not_silent(ref_count, ref_energy.total, delay_outcome::reference_silent);
        if (result.outcome != delay_outcome::found) {
            return result;
        }
        result.outcome =
            check_not_silent(proc_count, proc_energy.total, delay_outcome::processed_silent);
        if (result.outcome != delay_outcome::found) {
            return result;
        }

        const std::int64_t longest = std::max(ref_n, proc_n);
        const std::int64_t range = std::min<std::int64_t>(
            static_cast<std::int64_t>(range_ms) * fs / 1000, longest - 1);

        decimator d{};
        make_decimator(d, decimation_for_rate(fs));
        lag_peak coarse{};
        const search_signal<Sample> reference{ref, ref_count, ref_energy};
        const search_signal<Sample> processed{proc, proc_count, proc_energy};
        coarse_status status =
            coarse_search(d, reference, processed, range, coarse, result.outcome);
        if (status == coarse_status::needs_full_rate) {
            make_decimator(d, 1);
            status = coarse_search(d, reference, processed, range, coarse, result.outcome);
        }
        result.clarity = coarse.height > 0.0f
                             ? static_cast<float>(static_cast<double>(coarse.runner_up) /
                                                  static_cast<double>(coarse.height))
                             : 1.0f;
        if (status != coarse_status::found) {
            return result;
        }
        if (d.factor == 1) {
            result.lag = coarse.lag;
            return result;
        }
        const fine_window around{static_cast<std::int64_t>(coarse.lag) * d.factor,
                                 FINE_WINDOW_FACTORS * d.factor, d.factor};
        result.outcome = fine_search(reference, processed, range, around, result.lag);
    } catch (const std::bad_alloc&) {
        result.outcome = delay_outcome::out_of_memory;
    }
    if (result.outcome != delay_outcome::found) {
        result.lag = 0;
    }
    return result;
}

}  // namespace

std::size_t delay_examined_samples(std::int32_t fs) {
    return fs > 0 ? static_cast<std::size_t>(fs) * DELAY_EXAMINED_SECONDS : 0;
}

delay_estimate estimate_delay(const std::int16_t* reference, std::size_t reference_count,
                              const std::int16_t* processed, std::size_t processed_count,
                              std::int32_t fs, std::int32_t range_ms) {
    return estimate(reference, reference_count, processed, processed_count, fs, range_ms);
}

delay_estimate estimate_delay(const float* reference, std::size_t reference_count,
                              const float* processed, std::size_t processed_count,
                              std::int32_t fs, std::int32_t range_ms) {
    return estimate(reference, reference_count, processed, processed_count, fs, range_ms);
}

const char* delay_refusal_reason(delay_outcome outcome) {
    switch (outcome) {
    case delay_outcome::found:
        return "";
    case delay_outcome::reference_silent:
        return "the reference signal is silent";
    case delay_outcome::processed_silent:
        return "the processed signal is silent";
    case delay_outcome::no_clear_peak:
        return "no correlation peak stands clearly above the others";
    case delay_outcome::bad_request:
        return "the rate or the search range is out of bounds";
    case delay_outcome::out_of_memory:
        return "not enough memory for the estimate";
    }
    return "the estimate failed";
}
