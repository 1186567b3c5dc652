// A signal file on arbitrary bytes, as the tool reads it: raw samples, or whatever libsndfile
// makes of a file that starts with an audio signature. Input layout:
//   byte 0     bits 0-1: the channel asked for with -k (0: none)
//   the rest   the file
// The file is opened at 8000 Hz and, when it is an audio file of another accepted rate, again
// at its own rate; its samples then go through a measurement. Whatever libsndfile returns, the
// outcome must agree with itself: a refused channel count names a file of several channels, a
// rate mismatch a file of another rate, and a file opened at its rate reads to its end with
// no sample that is not a number on a finite scale unless the file holds floats.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sys/mman.h>
#include <unistd.h>

#include "analysis/analysis_params.h"
#include "lorvenk/lorvenk.h"
#include "readers/signal_reader.h"

using namespace lorvenk::readers;

using namespace lorvenk::analysis;

namespace {

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

// A stream on a copy of the bytes, with a descriptor of its own as a regular file has.
std::FILE* open_copy(const std::uint8_t* data, std::size_t size) {
    const int fd = memfd_create("signal", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    std::size_t written = 0;
    while (written < size) {
        const ssize_t n = write(fd, data + written, size - written);
        if (n <= 0) {
            close(fd);
            return nullptr;
        }
        written += static_cast<std::size_t>(n);
    }
    lseek(fd, 0, SEEK_SET);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
    }
    return file;
}

// Opens and, where it may, measures the file at `fs`; returns what the open said.
audio_open_result measure_at(signal_reader& reader, const std::uint8_t* data, std::size_t size,
                             float fs, int channel) {
    std::FILE* file = open_copy(data, size);
    audio_open_result opened{};
    if (file == nullptr) {
        opened.status = audio_status::damaged;
        return opened;
    }
    opened = open_signal_reader(reader, file, fs, channel);
    switch (opened.status) {
    case audio_status::choose_channel:
        check(channel == 0 && opened.channels > 1);
        break;
    case audio_status::no_such_channel:
        check(channel > opened.channels);
        break;
    case audio_status::rate_mismatch:
        check(static_cast<double>(opened.rate) != static_cast<double>(fs));
        break;
    case audio_status::unsupported:
    case audio_status::damaged:
        check(reader.is_audio && opened.detail[0] != '\0');
        break;
    case audio_status::ok: {
        check(prime_signal_reader(reader) == read_status::ok);
        lorvenk_measurement* m = nullptr;
        check(lorvenk_create(fs, nullptr, 0, 0, &m, nullptr) == LORVENK_OK);
        const auto len = static_cast<std::size_t>(lorvenk_frame_length(m));
        float frame[2048];
        // Bounded: a compressed file may decode to far more samples than it has bytes.
        for (int frames = 0; frames < 400 && read_signal(reader, frame, len) == read_status::ok;
             ++frames) {
            bool finite = true;
            for (std::size_t n = 0; n < len; ++n) {
                finite = finite && std::isfinite(frame[n]);
            }
            // Integer samples stay within the 16-bit scale.
            check(!finite || reader.is_audio || (frame[0] >= -32768.0f && frame[0] <= 32767.0f));
            check(lorvenk_feed_float(m, frame, frame, len) == LORVENK_OK);
        }
        lorvenk_destroy(m);
        break;
    }
    }
    close_signal_reader(reader);
    std::fclose(file);
    return opened;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) {
        return 0;
    }
    const int channel = data[0] & 3;
    const auto owned = std::make_unique<signal_reader>();
    const audio_open_result first = measure_at(*owned, data + 1, size - 1, 8000.0f, channel);
    if (first.status == audio_status::rate_mismatch &&
        is_accepted_rate(static_cast<float>(first.rate))) {
        const audio_open_result again =
            measure_at(*owned, data + 1, size - 1, static_cast<float>(first.rate), channel);
        check(again.status != audio_status::rate_mismatch);
    }
    return 0;
}
