// libsndfile closes the descriptor of a failed open even when asked not to. The caller's
// stream must stay open whatever the file held, and no descriptor may be left behind: in a
// process with threads a second close would hit another file.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "readers/signal_reader.h"

using namespace lorvenk::readers;

namespace {

std::string le(std::uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return out;
}

std::string chunk(const std::string& name, const std::string& body) {
    return name + le(static_cast<std::uint32_t>(body.size()), 4) + body;
}

std::string wav(std::uint32_t tag, int channels, std::uint32_t rate, bool with_data = true) {
    const std::string fmt = le(tag, 2) + le(static_cast<std::uint32_t>(channels), 2) + le(rate, 4) +
                            le(rate * 2u * static_cast<std::uint32_t>(channels), 4) +
                            le(2u * static_cast<std::uint32_t>(channels), 2) + le(16, 2);
    const std::string body =
        "WAVE" + chunk("fmt ", fmt) + (with_data ? chunk("data", std::string(640, '\0')) : "");
    return chunk("RIFF", body);
}

// The lowest descriptor number free now.
int lowest_free_descriptor() {
    const int fd = dup(0);
    close(fd);
    return fd;
}

struct opened_case {
    const char* name;
    std::string contents;
    audio_status status;
};

TEST(AudioDescriptor, StaysTheCallersWhateverTheOpenGave) {
    const opened_case cases[] = {
        {"accepted", wav(1, 1, 16000), audio_status::ok},
        {"damaged", wav(1, 1, 16000, false), audio_status::damaged},
        {"unknown codec", wav(0x161, 1, 16000), audio_status::unsupported},
        {"stereo without a channel", wav(1, 2, 16000), audio_status::choose_channel},
        {"another rate", wav(1, 1, 44100), audio_status::rate_mismatch},
    };
    const int free_before = lowest_free_descriptor();
    for (const opened_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(c.contents.data(), 1, c.contents.size(), file), c.contents.size());
        std::rewind(file);
        auto reader = std::make_unique<signal_reader>();
        EXPECT_EQ(open_signal_reader(*reader, file, 16000.0f, 0).status, c.status);
        close_signal_reader(*reader);
        EXPECT_NE(fcntl(fileno(file), F_GETFD), -1);
        EXPECT_EQ(std::fclose(file), 0);
        EXPECT_EQ(lowest_free_descriptor(), free_before);
    }
}

} // namespace
