#pragma once

#include <cstdint>

#include "analysis/simd_path.h"

namespace lorvenk::analysis {

// The longest wide frame: 65536 points.
constexpr int MAX_WIDE_LEN = 65536;

// The transform of a wide frame pair. Both signals are windowed into one complex signal,
// reference + i * processed, and go through one complex FFT of the frame's length; the two
// spectra are taken apart by their conjugate symmetry. Twiddles come from std::cos and
// std::sin in double, each product is formed in double and rounded once, and the powers are
// worked out from the complex spectrum in double. The same code runs in every thread, so a
// frame's powers are the same bits wherever it is transformed.
struct wide_transform {
    int len;        // a power of two, 8 .. MAX_WIDE_LEN
    int order;      // log2(len)
    simd_path path; // the passes' instructions; every path gives the same bits
    // Where the transform leaves Z_k: bit-reversed order.
    std::uint32_t reversed[MAX_WIDE_LEN];
    // Twiddle j of angle pi * j / h at h + j, and the radix-4 pass of quarter q keeps its
    // third twiddle, angle 3 pi * j / (2 q), at q + j. Each is the float of the value,
    // widened to double once here.
    alignas(32) double cos_of[MAX_WIDE_LEN];
    alignas(32) double sin_of[MAX_WIDE_LEN];
    alignas(32) double cos3_of[MAX_WIDE_LEN / 2];
    alignas(32) double sin3_of[MAX_WIDE_LEN / 2];
    alignas(32) float re[MAX_WIDE_LEN];
    alignas(32) float im[MAX_WIDE_LEN];
    // The same values in bin order, from which the powers are worked out.
    alignas(32) float bin_re[MAX_WIDE_LEN];
    alignas(32) float bin_im[MAX_WIDE_LEN];
};

// Sets `t` up for frames of `len` points (a power of two, 8 .. MAX_WIDE_LEN).
void prepare_wide_transform(wide_transform& t, int len);

// |X_k|^2 of both windowed frames, k = 0 .. len / 2, into ref_power and proc_power; exactly
// 0 for a frame that is silent after the window. A signal's rounding errors follow the louder
// of the two, far below any figure a 16-bit pair can give.
void wide_frame_powers(wide_transform& t, const float* window, const float* reference,
                       const float* processed, double* ref_power, double* proc_power);

} // namespace lorvenk::analysis
