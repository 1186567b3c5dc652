#pragma once

#include <complex>
#include <vector>

// An in-place radix-2 complex transform in double, written from its definition: the sum of
// x[n] e^(sign i 2 pi k n / N), `sign` -1 forward, +1 inverse (unscaled); N a power of two.
// The oracles and the tests' exact constructions take their spectra and signals from it.
void double_fft(std::vector<std::complex<double>>& x, int sign);
