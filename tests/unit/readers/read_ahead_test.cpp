// A signal read ahead (the start of a pipe, held for the delay estimate) and handed out again:
// requests that reach past both what was held and the end of the signal give every sample
// once, in order, raw or WAV.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdio>
#include <string>
#include <vector>

#include "readers/signal_reader.h"
#include "tool_run.h"

using namespace lorvenk::readers;

namespace {

constexpr std::size_t SAMPLES = 5000;

void write_wav(const std::filesystem::path& path, const std::vector<short>& samples) {
    SF_INFO info{};
    info.samplerate = 8000;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(sound, nullptr);
    sf_write_short(sound, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(sound);
}

struct read_ahead_case {
    std::size_t held;    // samples read ahead and handed back
    std::size_t request; // then read in requests of this many
};

class ReadAhead : public ::testing::TestWithParam<read_ahead_case> {};

TEST_P(ReadAhead, EverySampleComesOnceInOrderUpToTheEnd) {
    const read_ahead_case c = GetParam();
    scratch_dir dir;
    const std::vector<short> samples = noise(SAMPLES, 30000, 3);
    write_pcm(dir.path / "s.raw", samples);
    write_wav(dir.path / "s.wav", samples);
    for (const char* name : {"s.raw", "s.wav"}) {
        SCOPED_TRACE(name);
        std::FILE* file = std::fopen((dir.path / name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        auto reader = std::make_unique<signal_reader>();
        ASSERT_EQ(open_signal_reader(*reader, file, 8000.0f, 1).status, audio_status::ok);
        ASSERT_EQ(prime_signal_reader(*reader), read_status::ok);
        std::vector<float> held(c.held);
        std::size_t got = 0;
        ASSERT_EQ(read_signal_available(*reader, held.data(), held.size(), got), read_status::ok);
        ASSERT_EQ(got, c.held);
        replay_signal(*reader, held.data(), held.size());

        std::vector<float> out;
        std::vector<float> piece(c.request);
        read_status status = read_status::ok;
        while (status == read_status::ok) {
            status = read_signal_available(*reader, piece.data(), piece.size(), got);
            out.insert(out.end(), piece.begin(), piece.begin() + static_cast<long>(got));
        }
        EXPECT_EQ(status, read_status::end);
        ASSERT_EQ(out.size(), SAMPLES);
        for (std::size_t n = 0; n < SAMPLES; ++n) {
            ASSERT_EQ(out[n], static_cast<float>(samples[n])) << "sample " << n;
        }
        close_signal_reader(*reader);
        std::fclose(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, ReadAhead,
                         ::testing::Values(read_ahead_case{4000, 3000}, // past both at once
                                           read_ahead_case{4999, 4096}, read_ahead_case{5000, 7},
                                           read_ahead_case{1200, 1000}, read_ahead_case{0, 2048}));

} // namespace
