#pragma once

#include <string>
#include <vector>

// A minute of speech from espeak-ng in `voice` (the same sentences over and over), at `fs`
// through sox, as 16-bit samples; empty where espeak-ng or sox is missing or cannot speak the
// voice.
std::vector<short> spoken_minute(const std::string& voice, int fs);

// `signal` as a processing on another clock gives it back: its sample at reference time t
// comes out at t + start_lag + ppm * 1e-6 * t, so the delay starts at `start_lag` samples and
// grows by `ppm` millionths of a sample per sample (shrinks for a negative one). Each output
// sample is the band-limited interpolation of the input at its place: a Kaiser-windowed sinc
// of 64 taps either side, cut at 0.96 of the half rate. Samples before the start are zero.
std::vector<short> drifted(const std::vector<short>& signal, double start_lag, double ppm);

// `signal` whose delay jumps: the first `split` samples run `first_lag` late, the rest
// `second_lag` late (whole samples, zeros in the gap or overlapping samples dropped).
std::vector<short> jumping(const std::vector<short>& signal, std::size_t split, long first_lag,
                           long second_lag);

// `signal` with its first `dropped` samples dropped, then played `ppm` millionths slower by
// sox's speed effect (and resampled back to `fs`): a processed signal that runs ahead by
// `dropped` samples and falls behind by `ppm`. Empty where sox cannot run.
std::vector<short> sped_by_sox(const std::vector<short>& signal, int fs, long dropped, double ppm);
