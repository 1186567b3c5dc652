// Times one frame pair's whole analysis (window, transform, band walk) at each rate's family
// with the shipped bands, from 16-bit samples and from floats, on the path this processor
// takes: the work every thread does for every pair of a run.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "analysis/analysis_params.h"
#include "analysis/frame_analysis.h"

using namespace lorvenk::analysis;

namespace {

template <typename sample> void bm_frame_pair(benchmark::State& state) {
    const auto fs = static_cast<float>(state.range(0));
    band_table bands = shipped_band_table();
    static analysis_params params;
    setup_analysis(fs, bands, params);
    static frame_analysis analysis;
    prepare_frame_analysis(params, analysis);
    constexpr int FRAMES = 64;
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> value(-9000, 9000);
    std::vector<sample> ref(static_cast<std::size_t>(FRAMES * params.fft_len), sample{});
    std::vector<sample> proc(ref.size(), sample{});
    for (int f = 0; f < FRAMES; ++f) {
        for (int n = 0; n < params.frame_len; ++n) {
            const auto at = static_cast<std::size_t>(f * params.fft_len + n);
            ref[at] = static_cast<sample>(value(rng));
            proc[at] = static_cast<sample>(ref[at] / 3);
        }
    }
    band_means means{};
    int f = 0;
    for (auto _ : state) {
        const auto at = static_cast<std::size_t>(f * params.fft_len);
        analyse_frame_pair(analysis, params, ref.data() + at, proc.data() + at, means);
        benchmark::DoNotOptimize(means);
        f = (f + 1) % FRAMES;
    }
}

BENCHMARK(bm_frame_pair<std::int16_t>)
    ->Name("frame_pair/items")
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(48000)
    ->Arg(96000);
BENCHMARK(bm_frame_pair<float>)
    ->Name("frame_pair/floats")
    ->Arg(8000)
    ->Arg(16000)
    ->Arg(48000)
    ->Arg(96000);

} // namespace
