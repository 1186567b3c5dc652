#include "sound_file_writer.h"

#include <gtest/gtest.h>

#include <sndfile.h>

void write_with_sndfile(const std::filesystem::path& path, int format, int rate, int channels,
                        const std::vector<short>& interleaved) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(interleaved.size() / channels);
    const int subtype = format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        std::vector<double> scaled(interleaved.begin(), interleaved.end());
        for (double& v : scaled) {
            v /= 32768.0;
        }
        ASSERT_EQ(sf_writef_double(f, scaled.data(), frames), frames);
    } else {
        ASSERT_EQ(sf_writef_short(f, interleaved.data(), frames), frames);
    }
    sf_close(f);
}
