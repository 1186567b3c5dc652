#pragma once

#include <cstddef>

#include <kiss_fft.h>

namespace lorvenk::delay {

// x[k] = conj(x[k]) * y[k]: the cross-spectrum of one pair, without a third buffer.
void cross_spectrum_in_place(kiss_fft_cpx* x, const kiss_fft_cpx* y, std::size_t bins);

// sum[k] += conj(x[k]) * y[k] for the `bins` bins: its inverse transform peaks at the lag by
// which y runs behind x.
void add_cross_spectrum(const kiss_fft_cpx* x, const kiss_fft_cpx* y, kiss_fft_cpx* sum,
                        std::size_t bins);

// Keeps only the phase of each bin of a cross-spectrum. A bin far below the spectrum's mean
// magnitude is not lifted to full weight: there the phase is that of rounding noise or of a
// band the processing removed, and would only add noise to the correlation. The constant bin and
// the last bin carry no delay and are cleared. False when the spectrum is empty or not finite.
bool weigh_phase(kiss_fft_cpx* cross, std::size_t bins);

} // namespace lorvenk::delay
