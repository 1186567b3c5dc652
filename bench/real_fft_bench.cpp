// Times the table-driven transform against the literal per-butterfly form.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "analysis/real_fft.h"
#include "analysis/real_fft_literal.h"

namespace {

template <void (*Transform)(float*, std::int16_t, std::int16_t)>
void bm_transform(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    int m = 0;
    while ((1 << m) < n) {
        ++m;
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-1000.0f, 1000.0f);
    std::vector<float> input(n);
    for (float& v : input) {
        v = dist(rng);
    }
    std::vector<float> x(n);
    for (auto _ : state) {
        x = input;
        Transform(x.data(), static_cast<std::int16_t>(n), static_cast<std::int16_t>(m));
        benchmark::DoNotOptimize(x.data());
    }
}

BENCHMARK(bm_transform<real_fft>)->Name("real_fft/table")->Arg(256)->Arg(512)->Arg(1024);
BENCHMARK(bm_transform<real_fft_literal>)->Name("real_fft/literal")->Arg(256)->Arg(512)->Arg(1024);

} // namespace
