#include "oracles/double_fft.h"

#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

void double_fft(std::vector<std::complex<double>>& x, int sign) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1) {
            j ^= bit;
        }
        j ^= bit;
        if (i < j) {
            std::swap(x[i], x[j]);
        }
    }
    for (std::size_t size = 2; size <= n; size *= 2) {
        for (std::size_t k = 0; k < size / 2; ++k) {
            const double a =
                sign * 2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(size);
            const std::complex<double> turn(std::cos(a), std::sin(a));
            for (std::size_t at = 0; at < n; at += size) {
                const std::complex<double> u = x[at + k];
                const std::complex<double> v = x[at + k + size / 2] * turn;
                x[at + k] = u + v;
                x[at + k + size / 2] = u - v;
            }
        }
    }
}
