// Audio files end to end: every format made from one 16-bit source gives exactly the entry of
// that source as raw samples; each channel of a stereo file measures as its own mono file;
// pipes; and the refusals, with their messages and statuses.

#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "csv_cells.h"
#include "sound_file_writer.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

bool have_sox() {
    return std::system("command -v sox >/dev/null 2>&1") == 0;
}

void sh(const fs::path& dir, const std::string& command) {
    const std::string line = "cd '" + dir.string() + "' && " + command;
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// The run with its entry going to r.txt.
results_run run(const fs::path& dir, const std::vector<std::string>& args) {
    return run_for_results(dir, with(args, {"-t", "r.txt"}));
}

// Expects the run on (ref, proc) to print and append what the run on the raw pair does, up to
// the file names and the words that follow them.
void expect_entry_of_raw(const fs::path& dir, const std::string& ref, const std::string& proc,
                         const std::string& rate, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> args = {"-i", ref, "-o", proc, "-r", rate};
    args.insert(args.end(), extra.begin(), extra.end());
    results_run got = run(dir, args);
    std::vector<std::string> raw_args = {"-i", "ref.raw", "-o", "proc.raw", "-r", rate};
    raw_args.insert(raw_args.end(), extra.begin(), extra.end());
    const results_run want = run(dir, raw_args);
    ASSERT_EQ(want.status, 0) << want.console;
    for (std::string* text : {&got.console, &got.results}) {
        replace_all(*text, ref, "ref.raw");
        replace_all(*text, proc, "proc.raw");
    }
    EXPECT_EQ(got.status, 0) << got.console;
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.results, want.results);
}

// How one file is made from ref.raw or proc.raw (16-bit, mono, at the run's rate).
struct format_case {
    const char* name;
    const char* sox_output; // sox's output options and file extension; nullptr: own writer
    int sndfile_format;     // for the own writer
    const char* extension;
};

const format_case FORMATS[] = {
    {"wav_16", "-b 16", 0, "wav"},
    {"wav_24_extensible", "-b 24", 0, "wav"},
    {"wav_32", "-b 32", 0, "wav"},
    {"wav_float", "-e floating-point -b 32", 0, "wav"},
    {"wav_double", "-e floating-point -b 64", 0, "wav"},
    {"rifx_16", "-B -b 16", 0, "wav"},
    {"aiff_16", "-b 16", 0, "aiff"},
    {"aiff_24", "-b 24", 0, "aiff"},
    {"aifc_16", "-e signed -b 16", 0, "aifc"},
    {"w64_24", "-b 24", 0, "w64"},
    {"caf_16", "-b 16", 0, "caf"},
    {"flac_16", "-b 16", 0, "flac"},
    {"flac_24", "-b 24", 0, "flac"},
    {"au_24", "-b 24", 0, "au"},
    {"rf64_16", nullptr, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "wav"},
    {"rf64_24", nullptr, SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "wav"},
    {"wavex_16", nullptr, SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, "wav"},
    {"caf_double", nullptr, SF_FORMAT_CAF | SF_FORMAT_DOUBLE, "caf"},
    {"w64_float", nullptr, SF_FORMAT_W64 | SF_FORMAT_FLOAT, "w64"},
};

void make_file(const fs::path& dir, const format_case& f, const std::string& name,
               const std::string& rate) {
    const std::string out = name + "." + f.extension;
    if (f.sox_output != nullptr) {
        // The extension names the container; the header is what the tool goes by.
        sh(dir, "sox -D -t raw -r " + rate + " -e signed -b 16 -c 1 " + name + ".raw " +
                    f.sox_output + " " + out);
    } else {
        const std::string bytes = read_file(dir / (name + ".raw"));
        std::vector<short> samples(bytes.size() / 2);
        std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
        write_with_sndfile(dir / out, f.sndfile_format, std::stoi(rate), 1, samples);
    }
}

class AudioFormat : public ::testing::TestWithParam<format_case> {
  protected:
    void SetUp() override {
        if (GetParam().sox_output != nullptr && !have_sox()) {
            GTEST_SKIP() << "sox is not installed";
        }
    }
};

TEST_P(AudioFormat, GivesExactlyTheEntryOfItsSixteenBitSource) {
    const format_case& f = GetParam();
    for (const char* rate : {"16000", "44100"}) {
        SCOPED_TRACE(rate);
        scratch_dir dir;
        const std::size_t frame = std::stoul(rate) / 50;
        // Full scale both ways, so that no conversion may clip or shift a sample.
        std::vector<short> ref = noise(6 * frame + 11, 32767, 21);
        ref[3] = -32768;
        ref[4] = 32767;
        write_pcm(dir.path / "ref.raw", ref);
        write_pcm(dir.path / "proc.raw", noise(5 * frame, 9000, 22));
        write_pcm(dir.path / "flags.vad", {1, 0, 1, 1, 0});
        make_file(dir.path, f, "ref", rate);
        make_file(dir.path, f, "proc", rate);
        const std::string ref_file = std::string("ref.") + f.extension;
        const std::string proc_file = std::string("proc.") + f.extension;
        expect_entry_of_raw(dir.path, ref_file, proc_file, rate);
        expect_entry_of_raw(dir.path, ref_file, "proc.raw", rate, {"-v", "flags.vad"});
        // A name that says nothing: the header decides.
        fs::rename(dir.path / proc_file, dir.path / "proc.dat");
        expect_entry_of_raw(dir.path, "ref.raw", "proc.dat", rate);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, AudioFormat, ::testing::ValuesIn(FORMATS),
                         [](const auto& info) { return std::string(info.param.name); });

// Formats that cannot hold every 16-bit value measure as the 16-bit values they decode to.
TEST(AudioFormats, LossyEncodingsMeasureAsTheirDecodedSamples) {
    if (!have_sox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    for (const char* encoding : {"-e u-law", "-e a-law", "-b 8"}) {
        SCOPED_TRACE(encoding);
        scratch_dir dir;
        write_pcm(dir.path / "src.raw", noise(7 * 320 + 5, 20000, 23));
        write_pcm(dir.path / "proc.raw", noise(7 * 320, 5000, 24));
        sh(dir.path, std::string("sox -D -t raw -r 16000 -e signed -b 16 -c 1 src.raw ") +
                         encoding + " ref.wav && sox ref.wav -t raw -e signed -b 16 ref.raw");
        expect_entry_of_raw(dir.path, "ref.wav", "proc.raw", "16000");
    }
}

TEST(AudioFormats, EachChannelOfAStereoFileMeasuresAsItsMonoFile) {
    scratch_dir dir;
    const std::vector<short> left = noise(8 * 882 + 3, 12000, 31);
    const std::vector<short> right = noise(8 * 882 + 3, 3000, 32);
    std::vector<short> both;
    for (std::size_t i = 0; i < left.size(); ++i) {
        both.push_back(left[i]);
        both.push_back(right[i]);
    }
    write_with_sndfile(dir.path / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 44100, 2, both);
    write_with_sndfile(dir.path / "stereo.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 2, both);
    const std::vector<short> other = noise(8 * 882, 7000, 33);
    write_pcm(dir.path / "proc.raw", other);
    for (const char* stereo : {"stereo.wav", "stereo.flac"}) {
        SCOPED_TRACE(stereo);
        write_pcm(dir.path / "ref.raw", left);
        expect_entry_of_raw(dir.path, stereo, "proc.raw", "44100", {"-k", "1"});
        write_pcm(dir.path / "ref.raw", right);
        expect_entry_of_raw(dir.path, stereo, "proc.raw", "44100", {"-k", "2"});
    }
    // Both signals may be stereo: -k picks the same channel of each.
    write_pcm(dir.path / "ref.raw", right);
    write_pcm(dir.path / "proc.raw", right);
    expect_entry_of_raw(dir.path, "stereo.wav", "stereo.flac", "44100", {"-k", "2"});
    // The records name the channel.
    run(dir.path, {"-i", "stereo.wav", "-o", "proc.raw", "-r", "44100", "-k", "2", "-j", "r.jsonl",
                   "-c", "r.csv"});
    EXPECT_NE(read_file(dir.path / "r.jsonl").find(",\"vad\":null,\"channel\":2,\"fs\":44100,"),
              std::string::npos);
    const csv_table rows = read_csv(read_file(dir.path / "r.csv"));
    ASSERT_FALSE(rows.rows.empty());
    EXPECT_EQ(rows.cell(0, "reference"), "stereo.wav");
    EXPECT_EQ(rows.cell(0, "channel"), "2");
    // A mono file, and a raw one, ignore -k.
    write_with_sndfile(dir.path / "mono.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, left);
    write_pcm(dir.path / "ref.raw", left);
    write_pcm(dir.path / "proc.raw", other);
    expect_entry_of_raw(dir.path, "mono.wav", "proc.raw", "44100", {"-k", "2"});
}

// Starts `writer` copying `source` into the FIFO `fifo`, then runs the tool reading it.
results_run run_through_fifo(const fs::path& dir, const std::string& source,
                             std::vector<std::string> args) {
    const fs::path fifo = dir / "pipe";
    fs::remove(fifo);
    EXPECT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const pid_t writer = fork();
    if (writer == 0) {
        const std::string bytes = read_file(dir / source);
        FILE* out = std::fopen(fifo.c_str(), "wb");
        // Two writes with a pause: the head of a file need not arrive in one piece.
        const std::size_t first = bytes.size() < 7 ? bytes.size() : 7;
        std::fwrite(bytes.data(), 1, first, out);
        std::fflush(out);
        usleep(20000);
        std::fwrite(bytes.data() + first, 1, bytes.size() - first, out);
        std::fclose(out);
        _exit(0);
    }
    const results_run r = run(dir, args);
    int status = 0;
    waitpid(writer, &status, 0);
    return r;
}

TEST(AudioFormats, PipesCarryRawSamplesAndStreamableAudioFiles) {
    if (!have_sox()) {
        GTEST_SKIP() << "sox is not installed";
    }
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", noise(9 * 320 + 1, 8000, 41));
    write_pcm(dir.path / "proc.raw", noise(9 * 320, 4000, 42));
    sh(dir.path, "sox -D -t raw -r 16000 -e signed -b 16 -c 1 ref.raw -b 24 ref.wav && "
                 "sox -D -t raw -r 16000 -e signed -b 16 -c 1 ref.raw ref.aiff && "
                 "cat ref.raw | sox -D -t raw -r 16000 -e signed -b 16 -c 1 - -t wav - "
                 "> streamed.wav && "
                 "sox -D -t raw -r 16000 -e signed -b 16 -c 1 ref.raw ref.flac");
    const results_run want = run(dir.path, {"-i", "ref.raw", "-o", "proc.raw", "-r", "16000"});
    for (const char* source : {"ref.raw", "ref.wav", "ref.aiff", "streamed.wav"}) {
        SCOPED_TRACE(source);
        results_run got =
            run_through_fifo(dir.path, source, {"-i", "pipe", "-o", "proc.raw", "-r", "16000"});
        replace_all(got.console, "pipe", "ref.raw");
        replace_all(got.results, "pipe", "ref.raw");
        EXPECT_EQ(got.status, 0);
        EXPECT_EQ(got.console, want.console);
        EXPECT_EQ(got.results, want.results);
    }
    // libsndfile reads FLAC only from a file it can position.
    const results_run flac =
        run_through_fifo(dir.path, "ref.flac", {"-i", "pipe", "-o", "proc.raw", "-r", "16000"});
    EXPECT_EQ(flac.status, 1);
    EXPECT_NE(flac.console.find("Unsupported sample format in pipe (FLAC (Free Lossless Audio "
                                "Codec) through a pipe) !!\n"),
              std::string::npos)
        << flac.console;
    EXPECT_EQ(flac.results, "");
}

// Every container through a pipe gives the entry of the file, or is refused as one that
// libsndfile reads only from a file it can position.
TEST_P(AudioFormat, ThroughAPipeGivesTheEntryOfTheFileOrIsRefused) {
    const format_case& f = GetParam();
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", noise(6 * 320 + 11, 20000, 61));
    write_pcm(dir.path / "proc.raw", noise(6 * 320, 5000, 62));
    make_file(dir.path, f, "ref", "16000");
    const std::string file = std::string("ref.") + f.extension;
    const results_run want = run(dir.path, {"-i", file, "-o", "proc.raw", "-r", "16000"});
    ASSERT_EQ(want.status, 0) << want.console;
    results_run got =
        run_through_fifo(dir.path, file, {"-i", "pipe", "-o", "proc.raw", "-r", "16000"});
    const std::string name(f.name);
    if (name.starts_with("flac") || name.starts_with("caf") || name.starts_with("rf64")) {
        EXPECT_EQ(got.status, 1);
        EXPECT_NE(got.console.find("Unsupported sample format in pipe ("), std::string::npos);
        EXPECT_NE(got.console.find(" through a pipe) !!\n"), std::string::npos) << got.console;
        EXPECT_EQ(got.results, "");
        return;
    }
    replace_all(got.console, "pipe", file);
    replace_all(got.results, "pipe", file);
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.console, want.console);
    EXPECT_EQ(got.results, want.results);
}

struct refusal {
    const char* name;
    std::vector<std::string> args; // after -t r.txt
    std::string message;           // the console's last lines
    int status;
};

TEST(AudioFormats, RefusalsPrintTheirMessageAndAppendNothing) {
    scratch_dir dir;
    std::vector<short> stereo(2 * 3 * 320);
    write_with_sndfile(dir.path / "stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 16000, 2, stereo);
    write_with_sndfile(dir.path / "six.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, 16000, 6,
                       std::vector<short>(6 * 400));
    write_with_sndfile(dir.path / "mono44.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1,
                       noise(2000, 3000, 51));
    const std::string flac = read_file(dir.path / "mono44.flac");
    write_file(dir.path / "cut.flac", flac.substr(0, 20));
    write_file(dir.path / "form.aiff", "FORM" + std::string(4, '\0') + "AIFF" + "junkjunk");
    write_pcm(dir.path / "a.raw", noise(3 * 320, 100, 52));
    const std::string usage_fault = "Incorrect channel specified.\n\n" + USAGE;
    const refusal cases[] = {
        {"stereo without -k",
         {"-i", "stereo.wav", "-o", "a.raw", "-r", "16000"},
         "stereo.wav has 2 channels; choose one with -k !!\n",
         1},
        {"six channels, processed",
         {"-i", "a.raw", "-o", "six.caf", "-r", "16000"},
         "six.caf has 6 channels; choose one with -k !!\n",
         1},
        {"channel beyond the file",
         {"-i", "stereo.wav", "-o", "a.raw", "-r", "16000", "-k", "3"},
         "stereo.wav has no channel 3 !!\n",
         1},
        {"channel beyond the processed file",
         {"-i", "stereo.wav", "-o", "six.caf", "-r", "16000", "-k", "5"},
         "stereo.wav has no channel 5 !!\n",
         1},
        {"rate of the file",
         {"-i", "a.raw", "-o", "mono44.flac", "-r", "16000"},
         "Sampling frequency of mono44.flac is 44100 Hz, not 16000 Hz !!\n",
         1},
        {"damaged FLAC",
         {"-i", "cut.flac", "-o", "a.raw", "-r", "44100"},
         "Damaged audio file cut.flac: File contains data in an unimplemented format. !!\n",
         1},
        {"damaged AIFF",
         {"-i", "form.aiff", "-o", "a.raw", "-r", "16000"},
         "Damaged audio file form.aiff: Channel count is zero. !!\n",
         1},
        {"channel 0", {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k", "0"}, usage_fault, 2},
        {"negative channel",
         {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k", "-1"},
         usage_fault,
         2},
        {"fraction", {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k", "1.5"}, usage_fault, 2},
        {"sign", {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k", "+1"}, usage_fault, 2},
        {"empty", {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k", ""}, usage_fault, 2},
        {"word", {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k", "left"}, usage_fault, 2},
        {"beyond int",
         {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k", "2147483648"},
         usage_fault,
         2},
        {"missing value", {"-i", "a.raw", "-o", "a.raw", "-r", "16000", "-k"}, USAGE, 2},
    };
    for (const refusal& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir.path / "r.txt", "earlier\n");
        std::vector<std::string> args = {"-t", "r.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const tool_result r = run_tool(dir.path, args);
        EXPECT_EQ(r.status, c.status);
        ASSERT_GE(r.console.size(), c.message.size()) << r.console;
        EXPECT_EQ(r.console.substr(r.console.size() - c.message.size()), c.message) << r.console;
        EXPECT_EQ(r.console.find("Frame:"), std::string::npos);
        EXPECT_EQ(read_file(dir.path / "r.txt"), "earlier\n");
    }
}

} // namespace
