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
    int len = 0;
    int frames = 0;
    double window_power = 0.0;
    std::vector<direct_band> bands;
};

// Frames of L points every L/2 samples, each used when all its samples exist and every 20 ms
// flag frame it touches exists among the completed pairs and is active; a direct DFT in
// double of every used frame under the Blackman-Harris window in double. `edges` are the
// bands' upper edges as the measurement clamped them; `flags` nullptr: no flags.
direct_figures direct_wide(const std::vector<double>& ref, const std::vector<double>& proc,
                           double fs, const std::vector<double>& edges,
                           const std::vector<short>* flags);

// A band's level in dBFS from its energy, calibrated as the analysis's.
double direct_level(double energy, const direct_figures& d);

// 10 log10(proc / ref), NAN where ref is 0 and -inf where only proc is.
double direct_gain_db(const direct_band& band);
