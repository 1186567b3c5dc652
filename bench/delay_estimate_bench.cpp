// Times the delay estimate against the measurement it precedes, on one 10-minute 48 kHz pair
// of voiced-like noise bursts (the processed copy 0.25 s late and 6 dB down): the estimate
// is worth having only while it costs less than the measurement itself. The search over the
// whole examined part alone is timed too: the rest of the estimate is its search for a drift.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "delay/delay_estimate.h"
#include "delay/lag_search.h"
#include "lorvenk/lorvenk.h"

using namespace lorvenk::delay;

namespace {

constexpr std::int32_t FS = 48000;
constexpr std::size_t SAMPLES = 10 * 60 * FS;
constexpr std::int32_t LAG = FS / 4;

struct pair_signals {
    std::vector<std::int16_t> ref;
    std::vector<std::int16_t> proc;
};

// Bursts of noise of changing loudness with pauses between them.
const pair_signals& signals() {
    static const pair_signals pair = [] {
        pair_signals p;
        p.ref.assign(SAMPLES, 0);
        std::mt19937 rng(3);
        std::uniform_int_distribution<int> level(500, 9000);
        std::uniform_int_distribution<int> burst(FS / 20, FS / 3);
        std::size_t at = 0;
        while (at < SAMPLES) {
            const std::size_t len = static_cast<std::size_t>(burst(rng));
            const int amplitude = level(rng);
            std::uniform_int_distribution<int> sample(-amplitude, amplitude);
            for (std::size_t i = 0; i < len && at + i < SAMPLES; ++i) {
                p.ref[at + i] = static_cast<std::int16_t>(sample(rng));
            }
            at += len + static_cast<std::size_t>(burst(rng)) / 2;
        }
        p.proc.assign(SAMPLES, 0);
        for (std::size_t i = LAG; i < SAMPLES; ++i) {
            p.proc[i] = static_cast<std::int16_t>(p.ref[i - LAG] / 2);
        }
        return p;
    }();
    return pair;
}

void bm_estimate_delay(benchmark::State& state) {
    const pair_signals& p = signals();
    for (auto _ : state) {
        const delay_estimate e = estimate_delay(p.ref.data(), p.ref.size(), p.proc.data(),
                                                p.proc.size(), FS, DELAY_DEFAULT_RANGE_MS);
        if (e.outcome != delay_outcome::found || e.lag != LAG) {
            state.SkipWithError("the delay was not found");
            break;
        }
        benchmark::DoNotOptimize(e);
    }
}

// The search over the whole examined part alone: the estimate before it also searched the
// signals stretch by stretch for a drift. The two together show what finding a drift costs.
void bm_whole_search(benchmark::State& state) {
    const pair_signals& p = signals();
    const std::size_t examined = delay_examined_samples(FS);
    for (auto _ : state) {
        const lag_found e =
            search_lag(p.ref.data(), examined, p.proc.data(), examined, FS,
                       static_cast<std::int64_t>(DELAY_DEFAULT_RANGE_MS) * FS / 1000);
        if (e.outcome != delay_outcome::found || e.lag != LAG) {
            state.SkipWithError("the delay was not found");
            break;
        }
        benchmark::DoNotOptimize(e);
    }
}

// The measurement of the same pair from memory, through the library the tool feeds.
void bm_measurement(benchmark::State& state) {
    const pair_signals& p = signals();
    for (auto _ : state) {
        lorvenk_measurement* m = nullptr;
        if (lorvenk_create(static_cast<float>(FS), nullptr, 0, 0, &m, nullptr) != LORVENK_OK) {
            state.SkipWithError("set-up failed");
            break;
        }
        lorvenk_feed(m, p.ref.data(), p.proc.data(), SAMPLES);
        lorvenk_band band{};
        lorvenk_get_band(m, 0, &band);
        benchmark::DoNotOptimize(band);
        lorvenk_destroy(m);
    }
}

} // namespace

BENCHMARK(bm_estimate_delay)->Name("delay/estimate_10min_48k")->Unit(benchmark::kMillisecond);
BENCHMARK(bm_whole_search)->Name("delay/whole_search_10min_48k")->Unit(benchmark::kMillisecond);
BENCHMARK(bm_measurement)->Name("delay/measurement_10min_48k")->Unit(benchmark::kMillisecond);
