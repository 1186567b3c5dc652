#include "outputs/delay_note.h"

#include "outputs/append_format.h"

namespace lorvenk::outputs {

std::string format_delay(const char* prefix, const delay_note& delay) {
    std::string out = prefix;
    append_format(out, "%+d samples (%+.3f ms)", static_cast<int>(delay.samples),
                  static_cast<double>(delay.samples) * 1000.0 / static_cast<double>(delay.fs));
    return out;
}

std::string format_delay_line(const delay_note& delay) {
    std::string out = format_delay("Delay: ", delay);
    if (delay.estimated) {
        append_format(out, ", confidence %.2f", static_cast<double>(delay.confidence));
    }
    return out;
}

bool delay_drifts(const delay_note& delay) {
    return delay.given && delay.estimated && delay.drift_ppm != 0.0;
}

std::string format_drift(const char* prefix, const delay_note& delay) {
    std::string out = prefix;
    append_format(out, "%+.2f ppm (%+d samples over the run)", delay.drift_ppm,
                  static_cast<int>(delay.drift_samples));
    return out;
}

} // namespace lorvenk::outputs
