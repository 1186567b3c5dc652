#include "parallel_reading_files.h"

#include <gtest/gtest.h>

#include <sndfile.h>

namespace parallel_reading {

signal_files::signal_files() {
    for (std::size_t i = 0; i < SAMPLES; ++i) {
        if (i / 160 % 11 == 4) {
            ref[i] = proc[i] = 0;
        } else if (i / 160 % 3 == 1) {
            proc[i] = static_cast<short>(ref[i] / 3);
        }
    }
    write_pcm(dir.path / "ref.raw", ref);
    write_pcm(dir.path / "proc.raw", proc);
    std::vector<short> flags(FRAMES + 9);
    for (std::size_t f = 0; f < flags.size(); ++f) {
        flags[f] = static_cast<short>(f % 5 == 2 ? 0 : 1);
    }
    write_pcm(dir.path / "flags.vad", flags);
    write_wav("ref16.wav", SF_FORMAT_PCM_16, 1, ref);
    write_wav("ref24.wav", SF_FORMAT_PCM_24, 2, ref);
    write_wav("proc.wav", SF_FORMAT_FLOAT, 1, proc);
}

void signal_files::write_wav(const char* name, int format, int channels,
                             const std::vector<short>& s) const {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE* f = sf_open((dir.path / name).c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const std::vector<short> other = noise(s.size(), 30000, 9);
    std::vector<int> frames(s.size() * static_cast<std::size_t>(channels));
    for (std::size_t i = 0; i < s.size(); ++i) {
        for (int c = 0; c < channels; ++c) {
            // 24-bit samples below the 16 bits show whether they are read.
            const int low = format == SF_FORMAT_PCM_24 ? (static_cast<int>(i) * 37 % 256) << 8 : 0;
            frames[i * channels + c] = (c == channels - 1 ? s[i] : other[i]) * 65536 + low;
        }
    }
    ASSERT_EQ(sf_writef_int(f, frames.data(), static_cast<sf_count_t>(s.size())),
              static_cast<sf_count_t>(s.size()));
    sf_close(f);
}

} // namespace parallel_reading
