// Properties of whole runs that must hold exactly.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "frame_loop_support.h"
#include "run/measured_bands.h"
#include "tool_run.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;

namespace fs = std::filesystem;

namespace {

std::vector<std::string> band_lines(const std::string& results) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while ((pos = results.find("Ener Ratio", pos)) != std::string::npos) {
        const std::size_t end = results.find('\n', pos);
        lines.push_back(results.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

std::vector<std::string> run_args(const char* rate) {
    return {"-i", "ref.raw", "-o", "proc.raw", "-t", "r.txt", "-r", rate};
}

// Runs the tool's frame loop in-process on in-memory files.
struct memory_run {
    measured_bands bands{};
    loop_status status{};

    memory_run(float fs, const std::vector<short>& ref, const std::vector<short>& proc) {
        lorvenk_measurement* m = nullptr;
        EXPECT_EQ(lorvenk_create(fs, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
        std::FILE* a = ::fmemopen(const_cast<short*>(ref.data()), ref.size() * 2, "rb");
        std::FILE* b = ::fmemopen(const_cast<short*>(proc.data()), proc.size() * 2, "rb");
        auto ra = std::make_unique<signal_reader>();
        auto rb = std::make_unique<signal_reader>();
        EXPECT_EQ(open_signal_reader(*ra, a, fs, 0).status, audio_status::ok);
        EXPECT_EQ(open_signal_reader(*rb, b, fs, 0).status, audio_status::ok);
        status = feed_readers(m, ra.get(), rb.get(), nullptr);
        bands = read_measured_bands(m);
        lorvenk_destroy(m);
        std::fclose(a);
        std::fclose(b);
    }
    float ref_total(int b) const { return b < bands.listed ? bands.band[b].ref_total : 0.0f; }
    float proc_total(int b) const { return b < bands.listed ? bands.band[b].proc_total : 0.0f; }
};

TEST(FrameLoop, IdenticalFilesGiveEqualTotalsAtEveryRate) {
    const std::pair<float, int> cases[] = {{8000, 1}, {16000, 2}, {32000, 3}, {48000, 4}};
    for (auto [fs, bands] : cases) {
        SCOPED_TRACE(fs);
        const std::vector<short> s = noise(static_cast<std::size_t>(fs / 50 * 20 + 13), 8000, 1);
        memory_run run(fs, s, s);
        ASSERT_EQ(run.status, loop_status::complete);
        EXPECT_EQ(run.bands.frames_read, 20);
        EXPECT_EQ(run.bands.listed, bands);
        for (int b = 0; b < bands; ++b) {
            EXPECT_EQ(run.ref_total(b), run.proc_total(b));
        }
    }
}

TEST(FrameLoop, IdenticalFilesPrintTheBiasOnlyInEveryBandLine) {
    const std::pair<const char*, int> cases[] = {
        {"8000", 1}, {"16000", 2}, {"32000", 3}, {"48000", 4}};
    for (auto [rate, bands] : cases) {
        SCOPED_TRACE(rate);
        scratch_dir dir;
        const std::vector<short> s = noise(std::stoul(rate) / 50 * 5, 5000, 2);
        write_pcm(dir.path / "ref.raw", s);
        write_pcm(dir.path / "proc.raw", s);
        const tool_result r = run_tool(dir.path, run_args(rate));
        ASSERT_EQ(r.status, 0);
        const std::vector<std::string> lines = band_lines(read_file(dir.path / "r.txt"));
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(bands));
        for (const std::string& line : lines) {
            EXPECT_NE(line.find("=  +0.000043 dB  (  +0.00%)"), std::string::npos) << line;
        }
    }
}

TEST(FrameLoop, DoubledSignalGivesExactlyFourTimesTheEnergy) {
    for (float fs : {8000.0f, 48000.0f}) {
        SCOPED_TRACE(fs);
        const std::vector<short> s = noise(static_cast<std::size_t>(fs / 50 * 10), 10000, 3);
        std::vector<short> doubled(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
            doubled[i] = static_cast<short>(2 * s[i]);
        }
        memory_run run(fs, s, doubled);
        ASSERT_GT(run.bands.listed, 0);
        for (int b = 0; b < run.bands.listed; ++b) {
            EXPECT_EQ(run.proc_total(b), 4.0f * run.ref_total(b)) << b;
        }
    }
}

TEST(FrameLoop, DoubledSignalPrintsPlusSixDecibels) {
    scratch_dir dir;
    const std::vector<short> s = noise(16000 / 50 * 8, 10000, 4);
    std::vector<short> doubled(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        doubled[i] = static_cast<short>(2 * s[i]);
    }
    write_pcm(dir.path / "ref.raw", s);
    write_pcm(dir.path / "proc.raw", doubled);
    ASSERT_EQ(run_tool(dir.path, run_args("16000")).status, 0);
    const std::vector<std::string> lines = band_lines(read_file(dir.path / "r.txt"));
    ASSERT_EQ(lines.size(), 2u);
    for (const std::string& line : lines) {
        EXPECT_NE(line.find("=  +6.020611 dB  (+300.00%)"), std::string::npos) << line;
    }
}

TEST(FrameLoop, SilenceGivesTheFloorForEveryAnalysedFrame) {
    const std::vector<short> silence(8000 / 50 * 37, 0);
    memory_run run(8000, silence, silence);
    float expected = 0.0f;
    for (int f = 0; f < 37; ++f) {
        expected = static_cast<float>(static_cast<double>(expected) + static_cast<double>(0.03f));
    }
    EXPECT_EQ(run.ref_total(0), expected);
    EXPECT_EQ(run.proc_total(0), expected);
    EXPECT_EQ(run.bands.listed, 1);
}

TEST(FrameLoop, TrailingPartialFrameAndExtraFramesOfTheLongerFileAreIgnored) {
    const std::vector<short> ref = noise(160 * 12, 9000, 5);
    const std::vector<short> proc = noise(160 * 12, 9000, 6);
    memory_run exact(8000, ref, proc);
    std::vector<short> ref_partial = ref;
    ref_partial.resize(ref.size() + 159, 1234);
    std::vector<short> proc_longer = proc;
    proc_longer.resize(proc.size() + 160 * 5, -999);
    memory_run padded(8000, ref_partial, proc_longer);
    memory_run swapped_lengths(8000, proc_longer, ref_partial);
    EXPECT_EQ(padded.bands.frames_read, 12);
    EXPECT_EQ(swapped_lengths.bands.frames_read, 12);
    EXPECT_EQ(padded.ref_total(0), exact.ref_total(0));
    EXPECT_EQ(padded.proc_total(0), exact.proc_total(0));
    EXPECT_EQ(swapped_lengths.ref_total(0), exact.proc_total(0));
}

struct flag_case {
    const char* name;
    std::vector<short> flags;
    int status;
    bool appended;
};

TEST(FrameLoop, FlagFiles) {
    const flag_case cases[] = {
        {"all zero: no band line", {0, 0, 0, 0}, 0, true},
        {"exactly enough", {1, 0, 1, 0}, 0, true},
        {"more than enough", {1, 1, 1, 1, 1, 1}, 0, true},
        {"too few", {1, 1, 1}, 1, false},
    };
    for (const flag_case& c : cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        write_pcm(dir.path / "ref.raw", noise(4 * 160, 3000, 7));
        write_pcm(dir.path / "proc.raw", noise(4 * 160, 3000, 8));
        write_pcm(dir.path / "f.vad", c.flags);
        write_file(dir.path / "r.txt", "kept\n");
        std::vector<std::string> args = run_args("8000");
        args.push_back("-v");
        args.push_back("f.vad");
        const tool_result r = run_tool(dir.path, args);
        EXPECT_EQ(r.status, c.status);
        const std::string results = read_file(dir.path / "r.txt");
        if (!c.appended) {
            EXPECT_EQ(results, "kept\n");
            EXPECT_NE(
                r.console.find(frame_counter(4) +
                               "Warning: execution terminated caused by missing data in the "
                               "VAD file:\n         the VAD file must have the same length as "
                               "the # of Frames!\n"),
                std::string::npos);
            continue;
        }
        EXPECT_NE(r.console.find(frame_counter(4) + "\n Done.\n\n"), std::string::npos);
        EXPECT_NE(results.find("\nFor Only ACTIVE Frames\n"), std::string::npos);
        const std::size_t lines = band_lines(results).size();
        EXPECT_EQ(lines, c.flags[0] == 0 ? 0u : 1u);
    }
}

TEST(FrameLoop, TwoRunsLeaveTwoEntriesInOrder) {
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", noise(3 * 160, 3000, 9));
    write_pcm(dir.path / "proc.raw", noise(3 * 160, 3000, 10));
    ASSERT_EQ(run_tool(dir.path, run_args("8000")).status, 0);
    const std::string first = read_file(dir.path / "r.txt");
    ASSERT_EQ(run_tool(dir.path, run_args("8e3")).status, 0);
    const std::string both = read_file(dir.path / "r.txt");
    ASSERT_EQ(both.substr(0, first.size()), first);
    std::string second = first;
    second.replace(second.find("-r 8000"), 7, "-r 8e3");
    EXPECT_EQ(both.substr(first.size()), second);
}

TEST(FrameLoop, EmptyProcessedFileStillAppendsTheEntryWithoutBandLines) {
    scratch_dir dir;
    write_pcm(dir.path / "ref.raw", noise(3 * 160, 3000, 11));
    write_pcm(dir.path / "proc.raw", {});
    const tool_result r = run_tool(dir.path, run_args("8000"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_file(dir.path / "r.txt"),
              "lorvenk -i ref.raw -o proc.raw -t r.txt -r 8000 \nFor all Frames\n\n" +
                  std::string(126, '-') + "\n\n");
    EXPECT_NE(r.console.find("Sampling frequency =  8000 Hz\n\n\n Done.\n\n"), std::string::npos);
}

} // namespace
