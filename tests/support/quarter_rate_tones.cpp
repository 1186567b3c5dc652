#include "quarter_rate_tones.h"

std::vector<short> quarter_rate_tones(const std::vector<int>& amplitudes) {
    const int pattern[4] = {0, 1, 0, -1};
    std::vector<short> s;
    for (const int amplitude : amplitudes) {
        for (int n = 0; n < 160; ++n) {
            s.push_back(static_cast<short>(amplitude * pattern[n % 4]));
        }
    }
    return s;
}
