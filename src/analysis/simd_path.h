#pragma once

namespace lorvenk::analysis {

// The instruction sets the paired transform and band walk can use. Every path gives the
// same bits; they differ only in speed.
enum class simd_path {
    portable, // SSE2, the x86-64 baseline (plain C++ elsewhere)
    avx2,
};

bool simd_path_available(simd_path path);

// The fastest path this processor runs, or the portable one while the environment sets
// LORVENK_FORCE_PORTABLE to 1.
simd_path chosen_simd_path();

} // namespace lorvenk::analysis
