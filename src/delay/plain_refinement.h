#pragma once

#include <cstddef>
#include <cstdint>

namespace lorvenk::delay {

// The plain cross-correlation sum(ref[n] * proc[n + lag]) over every sample pair at the lags
// `centre - reach` to `centre + reach`; the lag of the highest magnitude. The phase-transform
// search tells which peak is the delay; this one puts it where the waveforms
// line up best, which is where a filter's own lag puts it too. `on_edge` is set when the
// highest magnitude lies on either end of the span: the true top lies farther out. Off the
// edge, `fraction` (-0.5 to 0.5) places the top between samples: the vertex of the parabola
// through the magnitudes at the lag and either side of it. The blocks are transformed on up
// to `threads` threads; the sums are the same at every count.
struct plain_top {
    std::int32_t lag;
    bool on_edge;
    double fraction;
};

plain_top refine_plain(const std::int16_t* ref, std::size_t ref_count, const std::int16_t* proc,
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach,
                       int threads = 1);
plain_top refine_plain(const float* ref, std::size_t ref_count, const float* proc,
                       std::size_t proc_count, std::int64_t centre, std::int32_t reach,
                       int threads = 1);

} // namespace lorvenk::delay
