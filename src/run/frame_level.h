#pragma once

#include <cmath>

namespace lorvenk::run {

// A floored band mean of one frame, in dB.
inline double frame_level_db(float mean) {
    return 10.0 * std::log10(static_cast<double>(mean));
}

// A band's gain in one frame: processed level minus reference level, in dB.
inline double frame_gain_db(float ref_mean, float proc_mean) {
    return frame_level_db(proc_mean) - frame_level_db(ref_mean);
}

} // namespace lorvenk::run
