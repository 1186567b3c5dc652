#pragma once

#include <cstdint>

// The two steps every form of the transform shares: the bit-reversal permutation and
// the length-2 butterflies.
inline void bit_reverse_permute(float* x, int n) {
    int j = 0;
    for (int i = 0; i < n - 1; ++i) {
        if (i < j) {
            const float t = x[i];
            x[i] = x[j];
            x[j] = t;
        }
        int k = n / 2;
        while (k <= j) {
            j -= k;
            k /= 2;
        }
        j += k;
    }
}

inline void length_two_butterflies(float* x, int n) {
    for (int i = 0; i < n; i += 2) {
        const float t = x[i];
        x[i] = t + x[i + 1];
        x[i + 1] = t - x[i + 1];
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
