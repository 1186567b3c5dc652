// Times a measurement with the wide-range analysis against one without it, in one thread and
// in eight, on 60 s of noise at each rate's family.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "lorvenk/lorvenk.h"

namespace {

struct pair_signals {
    std::vector<std::int16_t> ref;
    std::vector<std::int16_t> proc;
};

const pair_signals& signals_at(int fs) {
    static pair_signals pair;
    if (pair.ref.size() != static_cast<std::size_t>(60 * fs)) {
        std::mt19937 rng(5);
        std::uniform_int_distribution<int> sample(-9000, 9000);
        pair.ref.resize(static_cast<std::size_t>(60 * fs));
        pair.proc.resize(pair.ref.size());
        for (std::size_t i = 0; i < pair.ref.size(); ++i) {
            pair.ref[i] = static_cast<std::int16_t>(sample(rng));
            pair.proc[i] = static_cast<std::int16_t>(pair.ref[i] / 3);
        }
    }
    return pair;
}

void measure(benchmark::State& state) {
    const auto fs = static_cast<int>(state.range(0));
    const bool wide = state.range(1) != 0;
    const auto threads = static_cast<int>(state.range(2));
    const pair_signals& s = signals_at(fs);
    for (auto _ : state) {
        lorvenk_measurement* m = nullptr;
        lorvenk_create(static_cast<float>(fs), nullptr, 0, 0, &m, nullptr);
        lorvenk_set_wide_range(m, wide ? 1 : 0);
        lorvenk_set_threads(m, threads);
        constexpr std::size_t piece = 128 * 960; // the tool's blocks
        for (std::size_t at = 0; at < s.ref.size(); at += piece) {
            const std::size_t take = s.ref.size() - at < piece ? s.ref.size() - at : piece;
            lorvenk_feed(m, s.ref.data() + at, s.proc.data() + at, take);
        }
        lorvenk_band band{};
        lorvenk_get_band(m, 0, &band);
        benchmark::DoNotOptimize(band);
        lorvenk_destroy(m);
    }
    state.SetLabel(std::string(wide ? "with -w, " : "without -w, ") + std::to_string(threads) +
                   (threads == 1 ? " thread" : " threads"));
}

BENCHMARK(measure)
    ->ArgsProduct({{8000, 16000, 48000, 96000}, {0, 1}, {1, 8}})
    ->Unit(benchmark::kMillisecond);

} // namespace
