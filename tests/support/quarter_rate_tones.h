#pragma once

#include <vector>

// 8000 Hz, bands 0-1500 and 1500-4000 Hz. A 2000 Hz tone exact in integers (0, A, 0, -A) at
// amplitude 2 leaks less than the floor below 1500 Hz; digital silence floors both bands and
// has no level at all. One 20 ms frame (160 samples) per amplitude.
std::vector<short> quarter_rate_tones(const std::vector<int>& amplitudes);

// Five quiet tones, two silent frames and three loud tones: band 0's reference mean sits at
// the floor in 7 frames, band 1's in the 2 silent ones.
inline const std::vector<int> TONE_AMPLITUDES = {2, 2, 1000, 0, 2, 2, 2, 1000, 1000, 0};
