// Hostile audio files made here: samples that are not finite or too large, files cut short at
// many points, headers whose data lies outside the file, and audio files given as flags. Each
// fails with its message and status 1, and nothing is appended or written anywhere.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "outputs/csv_record.h"
#include "tool_run.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FRAME = 320; // at 16000 Hz
constexpr std::size_t SAMPLES = 187 * FRAME + 20;

bool have_sox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

void sh(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

void put_be32(std::string& bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + i] = static_cast<char>(v >> (24 - 8 * i));
    }
}

void put_le_float(std::string& bytes, std::size_t at, float v) {
    std::memcpy(&bytes[at], &v, 4);
}

// An RF64 file of ref.raw's samples, which sox cannot write.
void write_rf64(const fs::path& path, const std::vector<std::int16_t>& samples) {
    SF_INFO info{};
    info.samplerate = 16000;
    info.channels = 1;
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(f, nullptr) << sf_strerror(nullptr);
    const auto count = static_cast<sf_count_t>(samples.size());
    ASSERT_EQ(sf_writef_short(f, samples.data(), count), count);
    sf_close(f);
}

// ref.raw and its containers: 187 whole frames and 20 samples of noise.
class HostileAudio : public ::testing::Test {
  protected:
    scratch_dir dir;
    void SetUp() override {
        if (!have_sox()) {
            GTEST_SKIP() << "sox is not installed";
        }
        write_pcm(dir.path / "ref.raw", noise(SAMPLES, 9000, 71));
        write_pcm(dir.path / "proc.raw", noise(SAMPLES, 3000, 72));
        const std::string in = "sox -D -t raw -r 16000 -e signed -b 16 -c 1 ref.raw ";
        sh(dir.path, in + "ref.wav && " + in + "ref.aiff && " + in + "ref.au && " + in +
                         "ref.flac && " + in + "ref.ogg && " + in + "ref.w64 && " + in +
                         "ref.caf && " + in + "-e floating-point -b 32 float.wav");
        write_rf64(dir.path / "ref.rf64", read_pcm(dir.path / "ref.raw"));
    }
    std::string bytes(const char* name) const { return read_file(dir.path / name); }

    // Runs with every appended output and the trace; expects `message` last on the console,
    // status 1, and no output changed or created.
    void expect_refused(const std::string& ref, const std::string& proc, const std::string& message,
                        const std::vector<std::string>& more = {}) {
        SCOPED_TRACE(ref + " " + proc);
        // Earlier contents, the CSV's under the header this version writes.
        const std::string earlier_csv = csv_header() + "earlier\n";
        write_file(dir.path / "r.txt", "earlier\n");
        write_file(dir.path / "r.csv", earlier_csv);
        write_file(dir.path / "r.jsonl", "earlier\n");
        const tool_result r =
            run_tool(dir.path, with({"-i", ref, "-o", proc, "-t", "r.txt", "-r", "16000", "-c",
                                     "r.csv", "-j", "r.jsonl", "-p", "t.csv", "-g", "g.svg"},
                                    more));
        EXPECT_EQ(r.status, 1);
        ASSERT_GE(r.console.size(), message.size()) << r.console;
        EXPECT_EQ(r.console.substr(r.console.size() - message.size()), message) << r.console;
        EXPECT_EQ(read_file(dir.path / "r.txt"), "earlier\n");
        EXPECT_EQ(read_file(dir.path / "r.csv"), earlier_csv);
        EXPECT_EQ(read_file(dir.path / "r.jsonl"), "earlier\n");
        for (const char* none : {"t.csv", "g.svg"}) {
            EXPECT_FALSE(fs::exists(dir.path / none)) << none;
        }
    }
};

TEST_F(HostileAudio, SamplesThatAreNotFiniteAreRefusedWithTheirIndex) {
    const std::string clean = bytes("float.wav");
    const std::size_t data = clean.size() - 4 * SAMPLES; // the header's bytes
    const struct {
        float value;
        std::size_t index;
        std::string reason;
    } cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0, "sample 0 is NaN"},
        {std::numeric_limits<float>::infinity(), 4410, "sample 4410 is +infinity"},
        {-std::numeric_limits<float>::infinity(), SAMPLES - 1, "sample 59859 is -infinity"},
        // Finite in the file, but beyond a float once scaled by 32768.
        {1e38f, 77, "sample 77 is 1e+38, beyond a float on the 16-bit scale"},
    };
    for (const auto& c : cases) {
        std::string hostile = clean;
        put_le_float(hostile, data + 4 * c.index, c.value);
        write_file(dir.path / "bad.wav", hostile);
        const std::string message = "Non-finite sample in bad.wav: " + c.reason + " !!\n";
        expect_refused("bad.wav", "proc.raw", message);
        expect_refused("ref.raw", "bad.wav", message, {"-d", "auto"});
    }
    // A sample that a float holds but whose energy overflows the sums: the run fails on its
    // totals.
    std::string loud = clean;
    put_le_float(loud, data + 4 * 5000, 1e30f);
    write_file(dir.path / "loud.wav", loud);
    expect_refused("ref.raw", "loud.wav",
                   "Band totals out of range: the signals are too large to measure !!\n");
    // A trace on standard output stops before the frame that overflows: the rows written
    // hold numbers only.
    const tool_result streamed = run_tool(
        dir.path, {"-i", "ref.raw", "-o", "loud.wav", "-t", "r.txt", "-r", "16000", "-p", "-"});
    EXPECT_EQ(streamed.status, 1);
    EXPECT_EQ(std::count(streamed.console.begin(), streamed.console.end(), '\n'), 1 + 5000 / 320);
    EXPECT_EQ(streamed.console.find("inf"), std::string::npos) << streamed.console;
    EXPECT_EQ(streamed.console.find("nan"), std::string::npos) << streamed.console;
    EXPECT_EQ(read_file(dir.path / "r.txt"), "earlier\n");
}

// The frames a cut leaves: whole 20 ms frames where fewer than the file's, else samples.
std::string early_end(std::size_t samples_left) {
    if (samples_left / FRAME < SAMPLES / FRAME) {
        return "ends after " + std::to_string(samples_left / FRAME) + " of 187 frames";
    }
    return "ends after " + std::to_string(samples_left) + " of " + std::to_string(SAMPLES) +
           " samples";
}

TEST_F(HostileAudio, FilesCutShortAreRefusedAsDamaged) {
    // Uncompressed: the frames left follow from the bytes left.
    for (const char* name : {"ref.wav", "ref.aiff", "ref.au", "ref.rf64"}) {
        const std::string whole = bytes(name);
        const std::size_t header = whole.size() - 2 * SAMPLES;
        for (const std::size_t left : {std::size_t{0}, std::size_t{1}, FRAME + 7, 50 * FRAME,
                                       186 * FRAME + 319, 187 * FRAME + 3, SAMPLES - 1}) {
            SCOPED_TRACE(left);
            write_file(dir.path / "cut.dat", whole.substr(0, header + 2 * left));
            const std::string message =
                left == 0 ? "Damaged audio file cut.dat: its header "
                            "places the audio data outside the file !!\n"
                          : "Damaged audio file cut.dat: " + early_end(left) + " !!\n";
            expect_refused("cut.dat", "proc.raw", message);
            // Read ahead for the estimate, by place where the file allows it: the same fault.
            expect_refused("proc.raw", "cut.dat", message, {"-d", "auto"});
        }
    }
    // FLAC: where the decoder loses sync depends on its frames; the count is the file's.
    const std::string flac = bytes("ref.flac");
    for (std::size_t at = 5000; at < flac.size(); at += 10000) {
        SCOPED_TRACE(at);
        write_file(dir.path / "cut.flac", flac.substr(0, at));
        const tool_result r =
            run_tool(dir.path, {"-i", "cut.flac", "-o", "proc.raw", "-t", "r.txt", "-r", "16000"});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.console.find("Damaged audio file cut.flac: ends after "), std::string::npos)
            << r.console;
        EXPECT_NE(r.console.find(" of 187 frames !!\n"), std::string::npos) << r.console;
    }
    const std::string ogg = bytes("ref.ogg");
    write_file(dir.path / "half.ogg", ogg.substr(0, ogg.size() / 2));
    expect_refused("half.ogg", "proc.raw",
                   "Damaged audio file half.ogg: ends before its last page !!\n");
}

TEST_F(HostileAudio, HeadersWhoseDataLiesOutsideTheFileAreRefused) {
    std::string aiff = bytes("ref.aiff");
    put_be32(aiff, aiff.find("SSND") + 8, 0xFFFFFFF0); // the offset of the first sample
    write_file(dir.path / "offset.aiff", aiff);
    std::string au = bytes("ref.au");
    put_be32(au, 8, 0x7FFFFFF0); // the data size
    write_file(dir.path / "huge.au", au);
    std::string rf64 = bytes("ref.rf64");
    rf64.replace(0x1c, 8, std::string(8, '\0')); // ds64's data size
    write_file(dir.path / "zero.rf64", rf64);
    for (const char* name : {"offset.aiff", "huge.au", "zero.rf64"}) {
        expect_refused(name, "proc.raw",
                       std::string("Damaged audio file ") + name +
                           ": its header places the audio data outside the file !!\n");
    }
    // FLAC's metadata alone: up to the block marked last.
    const std::string flac = bytes("ref.flac");
    std::size_t at = 4;
    for (bool last = false; !last;) {
        last = (static_cast<unsigned char>(flac[at]) & 0x80) != 0;
        at += 4 + (static_cast<unsigned char>(flac[at + 1]) << 16 |
                   static_cast<unsigned char>(flac[at + 2]) << 8 |
                   static_cast<unsigned char>(flac[at + 3]));
    }
    write_file(dir.path / "head.flac", flac.substr(0, at));
    expect_refused("proc.raw", "head.flac",
                   "Damaged audio file head.flac: ends after 0 of 187 frames !!\n");
}

TEST_F(HostileAudio, EveryAudioContainerIsRefusedAsFlags) {
    const struct {
        const char* file;
        const char* named;
    } cases[] = {
        {"ref.wav", "a WAV"},    {"ref.rf64", "an RF64"}, {"ref.w64", "a Wave64"},
        {"ref.aiff", "an AIFF"}, {"ref.caf", "a CAF"},    {"ref.flac", "a FLAC"},
        {"ref.ogg", "an Ogg"},   {"ref.au", "an AU"},
    };
    for (const auto& c : cases) {
        fs::copy_file(dir.path / c.file, dir.path / "flags.vad",
                      fs::copy_options::overwrite_existing);
        expect_refused("ref.raw", "proc.raw",
                       std::string("VAD file flags.vad is ") + c.named +
                           " file; flags are headerless 16-bit values !!\n",
                       {"-v", "flags.vad"});
    }
}

// "-" as an input reads standard input, for the signals and the flags alike.
TEST_F(HostileAudio, DashReadsStandardInput) {
    write_pcm(dir.path / "flags.vad", std::vector<short>(187, 1));
    const std::string tool = LORVENK_BINARY;
    const auto entry_of = [&](const std::string& command) {
        fs::remove(dir.path / "r.txt");
        sh(dir.path, command + " -t r.txt -r 16000 -q");
        return after_first_line(read_file(dir.path / "r.txt"));
    };
    const std::string want = entry_of(tool + " -i ref.raw -o proc.raw -v flags.vad");
    ASSERT_NE(want, "");
    EXPECT_EQ(entry_of("cat ref.wav | " + tool + " -i - -o proc.raw -v flags.vad"), want);
    EXPECT_EQ(entry_of(tool + " -i ref.raw -o - -v flags.vad < proc.raw"), want);
    EXPECT_EQ(entry_of("cat flags.vad | " + tool + " -i ref.au -o proc.raw -v -"), want);
}

} // namespace
