#include "app/length_note.h"

#include <cstdio>

namespace lorvenk::app {

std::string different_lengths_note(const run::measured_bands& bands, float fs) {
    if (!bands.lengths_differ) {
        return std::string();
    }
    const double rate = static_cast<double>(fs);
    const auto seconds = [rate](std::int64_t samples) {
        return static_cast<double>(samples) / rate;
    };
    char note[256];
    std::snprintf(note, sizeof note,
                  "Note: the reference holds %lld samples (%.2f s), the processed signal %lld "
                  "(%.2f s); %ld frames were read, as many as the shorter holds.\n",
                  static_cast<long long>(bands.reference_samples), seconds(bands.reference_samples),
                  static_cast<long long>(bands.processed_samples), seconds(bands.processed_samples),
                  static_cast<long>(bands.frames_read));
    return note;
}

} // namespace lorvenk::app
