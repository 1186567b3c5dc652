#pragma once

#include <cstddef>
#include <vector>

// A generated signal with the traits of speech that matter for aligning two recordings:
// voiced syllables (a gliding pitch pulse train through moving formants), unvoiced hiss,
// pauses of pure silence between them, and a peak near 12000. The same seed gives the same
// samples at the same rate.
std::vector<short> speech_like(int fs, double seconds, unsigned seed);

// `signal` running `lag` samples late (negative: early): leading zeros are added, or leading
// samples dropped.
std::vector<short> delayed(const std::vector<short>& signal, long lag);
