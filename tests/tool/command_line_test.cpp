// The command line end to end: the built binary's whole console output and exit status.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "run/frame_counter.h"
#include "tool_run.h"

using namespace lorvenk::run;

namespace fs = std::filesystem;

namespace {

const std::string REF_ECHO = "\nReference file:  a.raw\n";
const std::string PROC_ECHO = "Evaluated file:  b.raw\n";
const std::string RESULTS_ECHO = "Results text file: r.txt\n ";
const std::string VAD_ECHO = "VAD File:  f.vad\n\n";
const std::string RATE_8K = "Sampling frequency =  8000 Hz\n\n";
const std::string BAD_RATE = "Incorrect sampling frequency specified.\n\n";
const std::string TWO_FRAMES = " Frame:     0\r Frame:     1\r\n Done.\n\n";

struct cli_case {
    const char* name;
    std::vector<std::string> args;
    std::string console; // after the banner
    int status;
};

std::vector<cli_case> cli_cases() {
    return {
        {"no_arguments", {}, USAGE, 2},
        {"fewer_than_five", {"-i", "a.raw", "-o"}, USAGE, 2},
        {"four_pairs_without_rate",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-v", "f.vad"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + VAD_ECHO + BAD_RATE + USAGE,
         2},
        {"rate_44000",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "44000"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + "Sampling frequency = 44000 Hz\n\n" + BAD_RATE +
             USAGE,
         2},
        {"rate_empty",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", ""},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + "Sampling frequency =     0 Hz\n\n" + BAD_RATE +
             USAGE,
         2},
        {"rate_exponent",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8e3"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + TWO_FRAMES,
         0},
        {"rate_decimal",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000.0"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + TWO_FRAMES,
         0},
        {"rate_rounds_to_8000_in_single",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000.0001"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + TWO_FRAMES,
         0},
        {"rate_near_8000_rejected",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000.001"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + BAD_RATE + USAGE,
         2},
        {"rate_with_spaces_and_junk",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "  8000Hz"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + TWO_FRAMES,
         0},
        {"odd_word_count",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + USAGE,
         2},
        {"empty_vad_value",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000", "-v", ""},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + USAGE,
         2},
        {"empty_reference_value", {"-i", "", "-o", "b.raw", "-t", "r.txt", "-r", "8000"}, USAGE, 2},
        {"upper_case_letter",
         {"-I", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         USAGE,
         2},
        {"lone_dash", {"-", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"}, USAGE, 2},
        {"value_at_option_position",
         {"-i", "a.raw", "b.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         REF_ECHO + USAGE,
         2},
        {"long_word_acts_as_its_letter",
         {"-input", "a.raw", "-output", "b.raw", "-t", "r.txt", "-rate", "8000"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + TWO_FRAMES,
         0},
        {"value_beginning_with_dash",
         {"-i", "-dash.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         "\nReference file:  -dash.raw\n" + PROC_ECHO + RESULTS_ECHO + RATE_8K + TWO_FRAMES,
         0},
        {"missing_mandatory_file",
         {"-i", "a.raw", "-o", "b.raw", "-r", "8000"},
         REF_ECHO + PROC_ECHO + RATE_8K + USAGE,
         2},
        {"reference_open_failure",
         {"-i", "none.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         "Error opening reference input file: none.raw !!\n",
         1},
        {"processed_open_failure",
         {"-i", "a.raw", "-o", "none.raw", "-t", "r.txt", "-r", "8000"},
         REF_ECHO + "Error opening evaluated input file: none.raw !!\n",
         1},
        {"results_open_failure",
         {"-i", "a.raw", "-o", "b.raw", "-t", "no/dir/r.txt", "-r", "8000"},
         REF_ECHO + PROC_ECHO + "Error opening results text file: no/dir/r.txt !!\n",
         1},
        {"vad_open_failure",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000", "-v", "none.vad"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K +
             "Error opening VAD input file: none.vad !!\n",
         1},
        {"any_order",
         {"-r", "8000", "-v", "f.vad", "-t", "r.txt", "-o", "b.raw", "-i", "a.raw"},
         RATE_8K + VAD_ECHO + RESULTS_ECHO + PROC_ECHO + REF_ECHO + TWO_FRAMES,
         0},
        {"repeated_option_last_wins",
         {"-i", "b.raw", "-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         "\nReference file:  b.raw\n" + REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K + TWO_FRAMES,
         0},
        {"repeated_rate_last_wins",
         {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "44000", "-r", "8000"},
         REF_ECHO + PROC_ECHO + RESULTS_ECHO + "Sampling frequency = 44000 Hz\n\n" + RATE_8K +
             TWO_FRAMES,
         0},
    };
}

void PrintTo(const cli_case& c, std::ostream* os) {
    *os << c.name;
}

class CommandLine : public ::testing::TestWithParam<cli_case> {};

TEST_P(CommandLine, PrintsExactlyAndExitsWithItsStatus) {
    const cli_case& c = GetParam();
    scratch_dir dir;
    const std::vector<short> two_frames(2 * 160 + 7, 1000);
    write_pcm(dir.path / "a.raw", two_frames);
    write_pcm(dir.path / "b.raw", two_frames);
    write_pcm(dir.path / "-dash.raw", two_frames);
    write_pcm(dir.path / "f.vad", {1, 1});
    const tool_result r = run_tool(dir.path, c.args);
    EXPECT_EQ(r.console, BANNER + c.console);
    EXPECT_EQ(r.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(cli_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineFiles, ResultsFileCreatedButLeftEmptyWhenALaterCheckFails) {
    scratch_dir dir;
    write_pcm(dir.path / "a.raw", std::vector<short>(400, 3));
    const tool_result r =
        run_tool(dir.path, {"-i", "a.raw", "-o", "a.raw", "-t", "r.txt", "-r", "44000"});
    EXPECT_EQ(r.status, 2);
    ASSERT_TRUE(fs::exists(dir.path / "r.txt"));
    EXPECT_EQ(fs::file_size(dir.path / "r.txt"), 0u);
}

TEST(CommandLineFiles, ExistingResultsKeepTheirContentsAndGetTheEntryAppended) {
    scratch_dir dir;
    write_pcm(dir.path / "a.raw", std::vector<short>(400, 3));
    write_file(dir.path / "r.txt", "earlier entry\n");
    const tool_result r =
        run_tool(dir.path, {"-i", "a.raw", "-o", "a.raw", "-t", "r.txt", "-r", "8000"});
    EXPECT_EQ(r.status, 0);
    const std::string results = read_file(dir.path / "r.txt");
    EXPECT_EQ(results.rfind("earlier entry\nlorvenk -i a.raw -o a.raw -t r.txt -r 8000 \n", 0), 0u);
}

TEST(CommandLineFiles, RepeatedResultsOptionWritesOnlyToTheLastFile) {
    scratch_dir dir;
    write_pcm(dir.path / "a.raw", std::vector<short>(400, 3));
    const tool_result r = run_tool(
        dir.path, {"-i", "a.raw", "-o", "a.raw", "-t", "r1.txt", "-t", "r2.txt", "-r", "8000"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(fs::file_size(dir.path / "r1.txt"), 0u);
    EXPECT_EQ(
        read_file(dir.path / "r2.txt").rfind("lorvenk -i a.raw -o a.raw -t r1.txt -t r2.txt", 0),
        0u);
}

TEST(FrameCounter, MatchesTheFormattedCounter) {
    for (std::int32_t frame : {0, 7, 42, 99999, 100000, 999999, 1000000, 1234567, 2147483647}) {
        char expected[32];
        const int expected_len =
            std::snprintf(expected, sizeof expected, " Frame:%6ld\r", static_cast<long>(frame));
        char got[FRAME_COUNTER_CAPACITY];
        const int len = format_frame_counter(got, frame);
        EXPECT_EQ(std::string(got, len), std::string(expected, expected_len)) << frame;
    }
}

} // namespace
