#pragma once

#include <cstdint>

namespace lorvenk::analysis {

// The steps every form of the transform shares, written once: the bit-reversal permutation,
// the length-2 butterflies, and the pass loop over the blocks of every later pass. The forms
// differ only in what they do at a swap and in a block, which they pass in.

// The bit-reversal permutation of n = 2^m values, as the pairs it exchanges:
// swap(i, j) for every i < j that trade places.
template <typename Swap> inline void for_each_reversed_pair(int n, Swap swap) {
    int j = 0;
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) {
            swap(i, j);
        }
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

// Passes first_pass .. m-1 of the transform, pass p of quarter 2^(p-1): block(i, quarter,
// half, span) for the block at every i, a multiple of span = 4 * quarter, below n. Always
// inlined, so that the block is compiled into its caller's loop, for the caller's target
// (the AVX2 passes) too.
template <typename Block>
[[gnu::always_inline]] inline void for_each_block(int n, int m, int first_pass, Block block) {
    int quarter = 1 << (first_pass - 1);
    int half = 2 * quarter;
    for (int pass = first_pass; pass < m; ++pass) {
        const int span = 2 * half;
        for (int i = 0; i < n; i += span) {
            block(i, quarter, half, span);
        }
        quarter = half;
        half = span;
    }
}

inline void bit_reverse_permute(float* x, int n) {
    for_each_reversed_pair(n, [x](int i, int j) {
        const float t = x[i];
        x[i] = x[j];
        x[j] = t;
    });
}

inline void length_two_butterflies(float* x, int n) {
    for (int i = 0; i < n; i += 2) {
        const float t = x[i];
        x[i] = t + x[i + 1];
        x[i + 1] = t - x[i + 1];
    }
}

// The whole transform of one signal in place: the permutation, the length-2 butterflies, then
// the passes, each block done by `block` as for for_each_block.
template <typename Block> inline void transform_one_signal(float* x, int n, int m, Block block) {
    bit_reverse_permute(x, n);
    length_two_butterflies(x, n);
    if (m >= 2) {
        for_each_block(n, m, 1, block);
    }
}

// One block's butterfly for twiddle (cc, ss), in the order the algorithm assigns.
inline void rotate_butterfly(float* x, int i1, int i2, int i3, int i4, float cc, float ss) {
    const double x3 = x[i3];
    const double x4 = x[i4];
    const float t1 =
        static_cast<float>(x3 * static_cast<double>(cc) + x4 * static_cast<double>(ss));
    const float t2 =
        static_cast<float>(x3 * static_cast<double>(ss) - x4 * static_cast<double>(cc));
    x[i4] = x[i2] - t2;
    x[i3] = -x[i2] - t2;
    x[i2] = x[i1] - t1;
    x[i1] = x[i1] + t1;
}

inline void block_head(float* x, int i, int quarter, int half) {
    const float t = x[i];
    x[i] = t + x[i + half];
    x[i + half] = t - x[i + half];
    x[i + quarter + half] = -x[i + quarter + half];
}

} // namespace lorvenk::analysis
