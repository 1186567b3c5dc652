#include "delay/lag_search.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "delay/decimator.h"
#include "delay/kiss_plan.h"
#include "delay/lag_peak.h"
#include "delay/part_energy.h"
#include "delay/phat_weighting.h"
#include "delay/plain_refinement.h"
#include "delay/repetition.h"
#include "delay/shared_work.h"

namespace lorvenk::delay {

namespace {

// Lags this close to the chosen one belong to its own lobe (about half a millisecond at the
// decimated rate).
constexpr std::int32_t COARSE_GUARD = 4;

// Lags closer than this to the chosen one are no repetition of it: a filtered voice's plain
// correlation swings for a few pitch periods either side of the delay. A signal that repeats
// at a shorter period repeats at its multiples too.
constexpr std::int32_t REPEAT_GUARD_MS = 10;

// The repetition test's part of the confidence: a pair that matches nearly as well one period
// on (a repetition share near 1) has a confidence near 0.
constexpr double REPETITION_SCALE = 4.0;

// A normalised plain correlation this high at the delay says the two signals match there.
constexpr float MATCHING_PAIR = 0.3f;

// The plain correlation puts the delay within this far of the weighted one's peak: a codec
// or a filter may shift the low band, where most of the energy lies, by a millisecond or more.
constexpr std::int32_t REFINE_REACH_MS = 2;

// Below a mean square of one 16-bit step squared a signal holds nothing to align.
constexpr float SILENT_MEAN_SQUARE = 1.0f;

// Below this share of its energy left in the decimated copy, a signal is searched at its
// full rate.
constexpr double KEPT_ENERGY_SHARE = 0.01;

// Decimated samples a thread writes at a time.
constexpr std::size_t DECIMATED_PART = 1 << 16;

// The smaller of how far the peak stands above the next one outside its lobe and how little
// the pair matches away from the peak, in [0, 1].
float confidence_of(const lag_peak& peak, float repetition) {
    if (!(peak.height > 0.0f)) {
        return 0.0f;
    }
    const double apart =
        1.0 - static_cast<double>(peak.runner_up) / static_cast<double>(peak.height);
    const double unrepeated = REPETITION_SCALE * (1.0 - static_cast<double>(repetition));
    const double c = std::min(apart, unrepeated);
    return static_cast<float>(c < 0.0 ? 0.0 : (c > 1.0 ? 1.0 : c));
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

// What the coarse search found, or that the decimated copies lost the signal.
enum class coarse_status { found, refused, needs_full_rate };

// One signal as the searches read it: its samples and their energy.
template <typename Sample> struct search_signal {
    const Sample* samples;
    std::size_t count;
    float energy;
};

// What the coarse search leaves: the weighted peak, the share of the plain correlation that
// repeats away from it, and the outcome of a refusal.
struct coarse_result {
    lag_peak peak;
    float repetition = 1.0f;
    delay_outcome outcome = delay_outcome::no_clear_peak;
};

// The wide search over the whole range, on the decimated signals. Lags are decimated samples;
// `repeat_guard` is the reach of the repetition test's guard around the peak.
template <typename Sample>
coarse_status coarse_search(const decimator& d, const search_signal<Sample>& reference,
                            const search_signal<Sample>& processed, std::int64_t range,
                            std::int32_t repeat_guard, int threads, coarse_result& found) {
    const Sample* ref = reference.samples;
    const Sample* proc = processed.samples;
    const std::size_t ref_count = reference.count;
    const std::size_t proc_count = processed.count;
    const float ref_energy = reference.energy;
    const float proc_energy = processed.energy;
    lag_peak& peak = found.peak;
    float& repetition = found.repetition;
    delay_outcome& outcome = found.outcome;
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
    // Both signals are decimated in parts while the forward plans are made, then transformed
    // side by side (one plan each where there are threads for both); the inverse plans are
    // made once the forward ones are let go, so that only two are held at a time.
    const bool paired = threads > 1;
    const std::size_t plans = paired ? 2 : 1;
    kiss_plan forward[2];
    kiss_plan inverse[2];
    std::atomic<bool> planned{true};
    const std::size_t ref_parts = (ref_short + DECIMATED_PART - 1) / DECIMATED_PART;
    const std::size_t proc_parts = (proc_short + DECIMATED_PART - 1) / DECIMATED_PART;
    const auto decimate_in_part = [&](std::size_t part, const Sample* in, std::size_t count,
                                      std::size_t outputs, float* out) {
        const std::size_t first = part * DECIMATED_PART;
        decimate_part(d, in, count, first, std::min(DECIMATED_PART, outputs - first), out);
    };
    share_work(plans + ref_parts + proc_parts, threads, [&](std::size_t item, int) {
        if (item < plans) {
            if (!make_kiss_plan(forward[item], size, false)) {
                planned = false;
            }
        } else if (item < plans + ref_parts) {
            decimate_in_part(item - plans, ref, ref_count, ref_short, x.data());
        } else {
            decimate_in_part(item - plans - ref_parts, proc, proc_count, proc_short, y.data());
        }
    });
    if (d.factor > 1) {
        // A signal whose energy lies above the decimated band (a high tone, a high-passed
        // recording) leaves only filter leakage behind, which must not decide the lag.
        part_energy kept[2];
        share_work(2, threads, [&](std::size_t item, int) {
            measure_part_energy(item == 0 ? x.data() : y.data(), item == 0 ? ref_short : proc_short,
                                kept[item]);
        });
        if (static_cast<double>(kept[0].total) * d.factor <
                KEPT_ENERGY_SHARE * static_cast<double>(ref_energy) ||
            static_cast<double>(kept[1].total) * d.factor <
                KEPT_ENERGY_SHARE * static_cast<double>(proc_energy)) {
            return coarse_status::needs_full_rate;
        }
    }
    if (!planned) {
        outcome = delay_outcome::out_of_memory;
        return coarse_status::refused;
    }
    std::vector<kiss_fft_cpx> xs;
    std::vector<kiss_fft_cpx> ys;
    share_work(2, threads, [&](std::size_t item, int) {
        std::vector<kiss_fft_cpx>& out = item == 0 ? xs : ys;
        out.resize(bins);
        kiss_fftr(forward[paired ? item : 0].cfg, item == 0 ? x.data() : y.data(), out.data());
    });
    release_kiss_plan(forward[0]);
    release_kiss_plan(forward[1]);
    std::vector<float> ref_running;
    std::vector<float> proc_running;
    share_work(3, threads, [&](std::size_t item, int) {
        if (item == 0) {
            running_energy(x.data(), ref_short, ref_running);
        } else if (item == 1) {
            running_energy(y.data(), proc_short, proc_running);
        } else {
            cross_spectrum_in_place(xs.data(), ys.data(), bins);
            ys = xs; // the plain cross-spectrum, kept for the repetition test
        }
    });
    // The decimated signals are done with: each correlation comes back in place of its
    // spectrum (the inverse transform reads all of a spectrum before it writes), so that the
    // inverse plans are made with the signals let go.
    x = std::vector<float>();
    y = std::vector<float>();
    share_work(plans, threads, [&](std::size_t item, int) {
        if (!make_kiss_plan(inverse[item], size, true)) {
            planned = false;
        }
    });
    if (!planned) {
        outcome = delay_outcome::out_of_memory;
        return coarse_status::refused;
    }
    // The weighted correlation and the plain one, side by side.
    float* const weighted = reinterpret_cast<float*>(xs.data());
    float* const plain = reinterpret_cast<float*>(ys.data());
    bool weighed = false;
    share_work(2, threads, [&](std::size_t item, int) {
        if (item == 0) {
            weighed = weigh_phase(xs.data(), bins);
            if (weighed) {
                kiss_fftri(inverse[0].cfg, xs.data(), weighted);
            }
        } else {
            kiss_fftri(inverse[paired ? 1 : 0].cfg, ys.data(), plain);
        }
    });
    if (!weighed) {
        return coarse_status::refused;
    }
    const auto r = static_cast<std::int32_t>(short_range);
    if (!find_lag_peak(weighted, size, -r, r, COARSE_GUARD, peak)) {
        return coarse_status::refused;
    }
    const repetition_found rep =
        repetition_share(plain, size, -r, r, peak.lag, repeat_guard, ref_running, proc_running);
    repetition = rep.share;
    if (confidence_of(peak, repetition) < DELAY_CONFIDENCE_THRESHOLD) {
        // A pair that matches well at the delay and as well elsewhere repeats itself; one
        // that matches nowhere has no peak at all.
        const bool repeats = rep.at_delay >= MATCHING_PAIR &&
                             REPETITION_SCALE * (1.0 - static_cast<double>(repetition)) <
                                 static_cast<double>(DELAY_CONFIDENCE_THRESHOLD);
        outcome = repeats ? delay_outcome::repeating : delay_outcome::no_clear_peak;
        return coarse_status::refused;
    }
    outcome = delay_outcome::found;
    return coarse_status::found;
}

template <typename Sample>
lag_found search(const Sample* ref, std::size_t ref_count, const Sample* proc,
                 std::size_t proc_count, std::int32_t fs, std::int64_t range, int threads) {
    lag_found result{delay_outcome::no_clear_peak, 0, 0.0f, 0.0};
    try {
        part_energy ref_energy;
        part_energy proc_energy;
        share_work(2, threads, [&](std::size_t item, int) {
            if (item == 0) {
                measure_part_energy(ref, ref_count, ref_energy);
            } else {
                measure_part_energy(proc, proc_count, proc_energy);
            }
        });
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
        const auto longest = static_cast<std::int64_t>(std::max(ref_count, proc_count));
        range = std::min<std::int64_t>(range, longest - 1);

        decimator d{};
        make_decimator(d, decimation_for_rate(fs));
        auto repeat_guard = [&]() {
            return static_cast<std::int32_t>(static_cast<std::int64_t>(fs) * REPEAT_GUARD_MS /
                                             (1000 * d.factor));
        };
        const search_signal<Sample> reference{ref, ref_count, ref_energy.total};
        const search_signal<Sample> processed{proc, proc_count, proc_energy.total};
        coarse_result found;
        coarse_status status =
            coarse_search(d, reference, processed, range, repeat_guard(), threads, found);
        if (status == coarse_status::needs_full_rate) {
            make_decimator(d, 1);
            found = coarse_result{};
            status = coarse_search(d, reference, processed, range, repeat_guard(), threads, found);
        }
        result.outcome = found.outcome;
        const lag_peak& coarse = found.peak;
        result.confidence = confidence_of(coarse, found.repetition);
        if (status != coarse_status::found) {
            return result;
        }
        // The decimated range is rounded up, so a coarse lag at its edge may lie a few
        // samples beyond the range at the full rate: it is held to the range.
        const std::int64_t centre = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(coarse.lag) * d.factor, -range, range);
        const auto reach = static_cast<std::int32_t>(std::min<std::int64_t>(
            std::max<std::int64_t>(static_cast<std::int64_t>(fs) * REFINE_REACH_MS / 1000,
                                   d.factor),
            range));
        const plain_top top =
            refine_plain(ref, ref_count, proc, proc_count, centre, reach, threads);
        result.lag = static_cast<std::int32_t>(centre);
        result.fine_lag = static_cast<double>(centre);
        if (!top.on_edge && top.lag >= -range && top.lag <= range) {
            result.lag = top.lag;
            result.fine_lag = static_cast<double>(top.lag) + top.fraction;
        }
    } catch (const std::bad_alloc&) {
        result.outcome = delay_outcome::out_of_memory;
    }
    if (result.outcome != delay_outcome::found) {
        result.lag = 0;
        result.fine_lag = 0.0;
    }
    return result;
}

} // namespace

lag_found search_lag(const std::int16_t* reference, std::size_t reference_count,
                     const std::int16_t* processed, std::size_t processed_count, std::int32_t fs,
                     std::int64_t range, int threads) {
    return search(reference, reference_count, processed, processed_count, fs, range, threads);
}

lag_found search_lag(const float* reference, std::size_t reference_count, const float* processed,
                     std::size_t processed_count, std::int32_t fs, std::int64_t range,
                     int threads) {
    return search(reference, reference_count, processed, processed_count, fs, range, threads);
}

} // namespace lorvenk::delay
