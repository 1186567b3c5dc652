#pragma once

#include <vector>

// The wide-range analysis computed the slow way, in double precision, from its definition:
// the oracle of its figures in the library, the tool and the module.

struct direct_band {
    double ref_energy = 0.0;
    double proc_energy = 0.0;
    int bins = 0;
};

struct direct_figures {
    double fs = 0.0;
    int len = 0;
    int frames = 0;
    double window_power = 0.0;
    double gate_power = 0.0; // with flags: the squared gate summed over the samples framed
    std::vector<direct_band> bands;
};

// Frames of L points, L the smallest power of two from 256 with fs / L at most
// `resolution_hz`, every L/8 samples, each used when all its samples exist; a transform in
// double of every frame under the 7-term Blackman-Harris window in double. With flags, the
// samples are first gated: 0 in an inactive 20 ms frame, 1 in an active one, along a ramp
// (the integral of a 4-term Blackman-Harris window) over the first or last half of an active
// frame beside an inactive one; the last frame's samples, and those of any frame past the
// flags, are not framed, and a frame counts when it holds a sample of an active frame.
// `edges` are the bands' upper edges as the measurement clamped them; `flags` nullptr: no
// flags.
direct_figures direct_wide(const std::vector<double>& ref, const std::vector<double>& proc,
                           double fs, const std::vector<double>& edges,
                           const std::vector<short>* flags, double resolution_hz = 2.0);

// A band's level in dBFS from its energy, calibrated as the analysis's.
double direct_level(double energy, const direct_figures& d);

// 10 log10(proc / ref), NAN where ref is 0 and -inf where only proc is.
double direct_gain_db(const direct_band& band);

// The smallest power of two from 256 with fs / L at most `resolution_hz`.
int direct_wide_length(double fs, double resolution_hz);
