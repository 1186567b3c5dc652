// Times the transform forms: the literal per-butterfly form, the table-driven form and the
// paired form (two signals side by side) on each path this processor runs. The paired
// figures cover two transforms per iteration.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "analysis/real_fft_literal.h"
#include "analysis/real_fft_pair.h"
#include "oracles/real_fft.h"
#include "oracles/real_fft_pair_whole.h"

using namespace lorvenk::analysis;

namespace {

// Registers benchmarks that run each transform form on fixed-seed noise at power-of-two lengths
// from 256 to 2048. Each run derives the exponent and input from its length before timing starts;
// the timed loop then refills a work buffer and transforms it, so the figures include that copy.
// The paired cases first ask whether the processor has the requested path and report an error
// instead of a time if it does not.
int order_of(int n) {
    int m = 0;
    while ((1 << m) < n) {
        ++m;
    }
    return m;
}

std::vector<float> noise(int count) {
    // The fixed seed gives the table and literal forms identical input at equal lengths.
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> v(count);
    for (float& x : v) {
        x = dist(rng);
    }
    return v;
}

template <void (*Transform)(float*, std::int16_t, std::int16_t)>
void bm_transform(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const auto m = static_cast<std::int16_t>(order_of(n));
    const std::vector<float> input = noise(n);
    std::vector<float> x(n);
    for (auto _ : state) {
        // Restores the input, since the transform works on x itself; otherwise later iterations
        // would transform earlier results. The sizes match, so no allocation is timed.
        x = input;
        Transform(x.data(), static_cast<std::int16_t>(n), m);
        benchmark::DoNotOptimize(x.data());
    }
}

template <simd_path Path> void bm_pair(benchmark::State& state) {
    if (!simd_path_available(Path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const auto m = static_cast<std::int16_t>(order_of(n));
    const std::vector<float> input = noise(2 * n);
    std::vector<float> xy(2 * n);
    for (auto _ : state) {
        xy = input;
        real_fft_pair(xy.data(), static_cast<std::int16_t>(n), m, Path);
        benchmark::DoNotOptimize(xy.data());
    }
}

template <simd_path Path> void bm_pair_passes(benchmark::State& state) {
    if (!simd_path_available(Path)) {
        state.SkipWithError("this processor lacks the path");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    const int m = order_of(n);
    const std::vector<float> input = noise(2 * n);
    std::vector<float> xy(2 * n);
    for (auto _ : state) {
        xy = input;
        real_fft_pair_passes(xy.data(), n, m, 1, Path);
        benchmark::DoNotOptimize(xy.data());
    }
}

BENCHMARK(bm_transform<real_fft>)->Name("real_fft/table")->Arg(256)->Arg(512)->Arg(1024)->Arg(2048);
BENCHMARK(bm_transform<real_fft_literal>)
    ->Name("real_fft/literal")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048);
BENCHMARK(bm_pair<simd_path::portable>)
    ->Name("real_fft_pair/portable")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048);
BENCHMARK(bm_pair<simd_path::avx2>)
    ->Name("real_fft_pair/avx2")
    ->Arg(256)
    ->Arg(512)
    ->Arg(1024)
    ->Arg(2048);
BENCHMARK(bm_pair_passes<simd_path::portable>)
    ->Name("real_fft_pair_passes/portable")
    ->Arg(1024)
    ->Arg(2048);
BENCHMARK(bm_pair_passes<simd_path::avx2>)->Name("real_fft_pair_passes/avx2")->Arg(1024)->Arg(2048);

} // namespace
