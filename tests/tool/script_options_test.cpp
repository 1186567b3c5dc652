// The options for scripts (-b, -c, -j, -h): the built binary's console, status and files.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string REF_ECHO = "\nReference file:  a.raw\n";
const std::string PROC_ECHO = "Evaluated file:  b.raw\n";
const std::string RESULTS_ECHO = "Results text file: r.txt\n ";
const std::string RATE_8K = "Sampling frequency =  8000 Hz\n\n";
const std::string FILES_8K = REF_ECHO + PROC_ECHO + RESULTS_ECHO + RATE_8K;
const std::string TWO_FRAMES = " Frame:     0\r Frame:     1\r\n Done.\n\n";
const std::string DONE = "\n Done.\n\n";
const std::string BAD_BANDS = "Incorrect frequency bands specified.\n\n";

std::vector<std::string> run_8k(std::vector<std::string> more) {
    std::vector<std::string> args = {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

struct option_case {
    const char* name;
    std::vector<std::string> args;
    std::string console; // after the banner
    int status;
    bool entry_appended;
};

std::vector<option_case> option_cases() {
    return {
        // help (the quiet runs are in shell_options_test.cpp, with both streams)
        {"help_short", {"-h"}, USAGE + FURTHER_OPTIONS, 0, false},
        {"help_long", {"--help"}, USAGE + FURTHER_OPTIONS, 0, false},
        {"help_word_acts_as_its_letter", {"-help"}, USAGE + FURTHER_OPTIONS, 0, false},
        {"help_first_ignores_the_rest",
         {"-h", "-i", "a.raw", "-o", "b.raw"},
         USAGE + FURTHER_OPTIONS,
         0,
         false},
        {"help_not_first_is_a_usage_fault", run_8k({"-h"}), FILES_8K + USAGE, 2, false},
        {"long_help_not_first", run_8k({"--help", "x"}), FILES_8K + USAGE, 2, false},
        {"long_help_misspelt",
         {"--helpme"},
         "Unknown option --helpme; did you mean --help?\n\n" + USAGE,
         2,
         false},
        // bands
        {"bands_echoed_where_read",
         {"-b", "300,3400", "-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         "Frequency bands: 300,3400 Hz\n" + FILES_8K + TWO_FRAMES,
         0,
         true},
        {"bands_as_given", run_8k({"-b", "1e3,3.4e3"}),
         FILES_8K + "Frequency bands: 1e3,3.4e3 Hz\n" + TWO_FRAMES, 0, true},
        {"bands_bad_order", run_8k({"-b", "3400,300"}),
         FILES_8K + "Frequency bands: 3400,300 Hz\n" +
             "Warning: execution ended due to Bad Order of Frequency Bands (3400.0,  300.0)!",
         1, false},
        {"bands_equal_after_clamp_accepted", run_8k({"-b", "3000,5000,6000"}),
         FILES_8K + "Frequency bands: 3000,5000,6000 Hz\n" + TWO_FRAMES, 0, true},
        {"bands_low_resolution", run_8k({"-b", "50,4000"}),
         FILES_8K + "Frequency bands: 50,4000 Hz\n" +
             "Warning!!: execuation terminated because of Unsufficient Frequency Resolution\n",
         1, false},
        {"bands_resolution_edge_passes", run_8k({"-b", "100"}),
         FILES_8K + "Frequency bands: 100 Hz\n" + TWO_FRAMES, 0, true},
        {"bands_empty_band", run_8k({"-b", "100,110,4000"}),
         FILES_8K + "Frequency bands: 100,110,4000 Hz\n" +
             "Warning: execution ended due to Empty Frequency Band ( 100.0,  110.0)!",
         1, false},
        {"bands_invalid", run_8k({"-b", "300,,3400"}), FILES_8K + BAD_BANDS + USAGE, 2, false},
        {"bands_trailing_comma", run_8k({"-b", "300,"}), FILES_8K + BAD_BANDS + USAGE, 2, false},
        {"bands_empty", run_8k({"-b", ""}), FILES_8K + BAD_BANDS + USAGE, 2, false},
        {"bands_hex", run_8k({"-b", "0x400"}), FILES_8K + BAD_BANDS + USAGE, 2, false},
        {"bands_too_many",
         run_8k({"-b", "100,200,300,400,500,600,700,800,900,1000,1100,1200,1300,1400,1500,1600,"
                       "1700,1800,1900,2000,2100,2200,2300,2400,2500,2600"}),
         FILES_8K + BAD_BANDS + USAGE, 2, false},
        {"bands_fault_stops_the_walk",
         {"-b", "inf", "-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         BAD_BANDS + USAGE,
         2,
         false},
        {"bands_last_wins", run_8k({"-b", "300", "-b", "4000"}),
         FILES_8K + "Frequency bands: 4000 Hz\n" + TWO_FRAMES, 0, true},
        // record files
        {"records_add_nothing_to_the_console", run_8k({"-c", "r.csv", "-j", "r.jsonl"}),
         FILES_8K + TWO_FRAMES, 0, true},
        {"csv_open_failure", run_8k({"-c", "no/dir/r.csv", "-j", "r.jsonl"}),
         FILES_8K + "Error opening CSV results file: no/dir/r.csv !!\n", 1, false},
        {"json_open_failure", run_8k({"-c", "r.csv", "-j", "no/dir/r.jsonl"}),
         FILES_8K + "Error opening JSON results file: no/dir/r.jsonl !!\n", 1, false},
        {"csv_empty_value", run_8k({"-c", ""}), FILES_8K + USAGE, 2, false},
        {"json_without_value", run_8k({"-j"}), FILES_8K + USAGE, 2, false},
        {"records_of_a_failed_run", run_8k({"-c", "r.csv", "-j", "r.jsonl", "-v", "short.vad"}),
         FILES_8K + "VAD File:  short.vad\n\n" + " Frame:     0\r Frame:     1\r" +
             "Warning: execution terminated caused by missing data in the VAD file:\n"
             "         the VAD file must have the same length as the # of Frames!\n",
         1, false},
    };
}

void PrintTo(const option_case& c, std::ostream* os) {
    *os << c.name;
}

class ScriptOptions : public ::testing::TestWithParam<option_case> {};

TEST_P(ScriptOptions, PrintsExactlyExitsWithItsStatusAndRecordsOnlyASuccess) {
    const option_case& c = GetParam();
    scratch_dir dir;
    const std::vector<short> two_frames(2 * 160 + 7, 1000);
    write_pcm(dir.path / "a.raw", two_frames);
    write_pcm(dir.path / "b.raw", two_frames);
    write_pcm(dir.path / "short.vad", {1});
    const tool_result r = run_tool(dir.path, c.args);
    EXPECT_EQ(r.console, BANNER + c.console);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(!read_file(dir.path / "r.txt").empty(), c.entry_appended);
    for (const char* record : {"r.csv", "r.jsonl"}) {
        if (!c.entry_appended && fs::exists(dir.path / record)) {
            EXPECT_EQ(fs::file_size(dir.path / record), 0u) << record;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScriptOptions, ::testing::ValuesIn(option_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
