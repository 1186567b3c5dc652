// Options for shells and scripts: --version, -h, long options, -q and "-" as standard output.
// The built binary's bytes on each of its two streams, its status and the files it leaves.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string FILES_8K = "\nReference file:  a.raw\nEvaluated file:  b.raw\n"
                             "Results text file: r.txt\n Sampling frequency =  8000 Hz\n\n";
const std::string DONE = "\n Done.\n\n";
const std::string BAD_RATE = "Incorrect sampling frequency specified.\n\n";
const std::string MISSING_FLAGS =
    "Warning: execution terminated caused by missing data in the VAD file:\n"
    "         the VAD file must have the same length as the # of Frames!\n";
std::vector<std::string> run_8k(std::vector<std::string> more) {
    std::vector<std::string> args = {"-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Two frames and a few samples over at 8000 Hz, two flags, and a flag file one flag short.
void prepare(const fs::path& dir) {
    write_pcm(dir / "a.raw", noise(2 * 160 + 7, 3000, 1));
    write_pcm(dir / "b.raw", noise(2 * 160 + 7, 3000, 2));
    write_pcm(dir / "f.vad", {1, 0});
    write_pcm(dir / "short.vad", {1});
}

// The entry's first line: the command line as given.
std::string command_line_of(const std::vector<std::string>& args) {
    return echoed_command(args) + '\n';
}

// Where a case's data is to be found: nowhere, or the output that was given as "-".
enum class data { none, results, csv, json, trace };

struct stream_case {
    const char* name;
    std::vector<std::string> args;
    std::string out; // standard output before any data
    std::string err;
    int status;
    data on_stdout = data::none;
    bool entry_in_file = false; // r.txt holds one entry afterwards
};

std::vector<stream_case> stream_cases() {
    const std::string console = BANNER + FILES_8K + frame_counter(2) + DONE;
    const std::string dash_files = "\nReference file:  a.raw\nEvaluated file:  b.raw\n"
                                   "Results text file: -\n Sampling frequency =  8000 Hz\n\n";
    return {
        {"no_new_option", run_8k({}), console, "", 0, data::none, true},
        {"version", {"--version"}, "lorvenk 1.0.0\n", "", 0},
        {"version_ignores_what_follows",
         {"--version", "-i", "nowhere.raw"},
         "lorvenk 1.0.0\n",
         "",
         0},
        {"version_not_first", run_8k({"--version"}), BANNER + FILES_8K + USAGE, "", 2},
        {"version_misspelt",
         {"--versions"},
         BANNER + "Unknown option --versions; did you mean --version?\n\n" + USAGE,
         "",
         2},
        {"unknown_long_option", run_8k({"--frobnicate", "x"}),
         BANNER + FILES_8K + "Unknown option --frobnicate; -h lists every option.\n\n" + USAGE, "",
         2},
        {"long_flag_with_a_value", run_8k({"--quiet=yes"}), BANNER + FILES_8K + USAGE, "", 2},
        {"long_option_without_value", run_8k({"--vad"}), BANNER + FILES_8K + USAGE, "", 2},
        {"long_rate_empty_after_equals",
         {"--reference=a.raw", "--processed=b.raw", "--results=r.txt", "--rate="},
         BANNER +
             "\nReference file:  a.raw\nEvaluated file:  b.raw\n"
             "Results text file: r.txt\n Sampling frequency =     0 Hz\n\n" +
             BAD_RATE + USAGE,
         "",
         2},
        {"long_file_empty_after_equals", run_8k({"--vad="}), BANNER + FILES_8K + USAGE, "", 2},
        // -q
        {"quiet_success", run_8k({"-q"}), "", "", 0, data::none, true},
        {"quiet_first",
         {"-q", "-i", "a.raw", "-o", "b.raw", "-t", "r.txt", "-r", "8000"},
         "",
         "",
         0,
         data::none,
         true},
        {"quiet_long", run_8k({"--quiet"}), "", "", 0, data::none, true},
        {"quiet_word", run_8k({"-quiet"}), "", "", 0, data::none, true},
        {"quiet_open_failure",
         {"-q", "-i", "missing.raw", "-o", "b.raw", "-t", "r.txt"},
         "",
         "Error opening reference input file: missing.raw !!\n"
         "Reason: No such file or directory (the path is relative to {dir})\n",
         1},
        {"quiet_bad_rate", run_8k({"-r", "44000", "-q"}), "", BAD_RATE + USAGE, 2},
        {"quiet_malformed", {"-q", "-i", "a.raw", "-o"}, "", USAGE, 2},
        {"quiet_missing_flags", run_8k({"-q", "-v", "short.vad"}), "", MISSING_FLAGS, 1},
        {"quiet_band_warning", run_8k({"-b", "3400,300", "-q"}), "",
         "Warning: execution ended due to Bad Order of Frequency Bands (3400.0,  300.0)!", 1},
        {"quiet_between_and_repeated",
         {"-i", "a.raw", "-q", "-o", "b.raw", "-quiet", "-t", "r.txt", "-r", "8000"},
         "",
         "",
         0,
         data::none,
         true},
        {"quiet_does_not_count_towards_five", {"-q", "-q", "-q"}, "", USAGE, 2},
        {"quiet_takes_no_value", run_8k({"-q", "x"}), "", USAGE, 2},
        {"option_without_value_after_quiet", run_8k({"-q", "-v"}), "", USAGE, 2},
        {"quiet_after_a_malformed_word_is_not_read", run_8k({"-x", "-q"}),
         BANNER + FILES_8K + USAGE, "", 2},
        {"quiet_as_a_value_is_a_file_name",
         {"-i", "a.raw", "-o", "b.raw", "-t", "-q", "-r", "8000"},
         BANNER +
             "\nReference file:  a.raw\nEvaluated file:  b.raw\n"
             "Results text file: -q\n Sampling frequency =  8000 Hz\n\n" +
             frame_counter(2) + DONE,
         "",
         0},
        // "-" as standard output
        {"results_to_stdout",
         {"-i", "a.raw", "-o", "b.raw", "-t", "-", "-r", "8000"},
         "",
         BANNER + dash_files + frame_counter(2) + DONE,
         0,
         data::results},
        {"results_to_stdout_quiet",
         {"-q", "-i", "a.raw", "-o", "b.raw", "-t", "-", "-r", "8000"},
         "",
         "",
         0,
         data::results},
        {"csv_to_stdout", run_8k({"-c", "-"}), "", console, 0, data::csv, true},
        {"json_to_stdout_quiet", run_8k({"-q", "--json", "-"}), "", "", 0, data::json, true},
        {"trace_to_stdout", run_8k({"-p", "-"}), "", console, 0, data::trace, true},
        {"trace_to_stdout_inactive_frame", run_8k({"-v", "f.vad", "--trace=-"}), "",
         BANNER + FILES_8K + "VAD File:  f.vad\n\n" + frame_counter(2) + DONE, 0, data::trace,
         true},
        {"dash_output_of_a_failed_run_is_empty", run_8k({"-q", "-j", "-", "-v", "short.vad"}), "",
         MISSING_FLAGS, 1},
        {"two_dash_outputs_refused", run_8k({"-j", "-", "-c", "-"}), "",
         BANNER + FILES_8K + "Same file given for -c and -j: - !!\n", 1},
        {"two_dash_outputs_refused_quietly", run_8k({"-q", "--results=-", "-p", "-"}), "",
         "Same file given for -t and -p: - !!\n", 1},
        {"dash_output_and_a_bad_rate", run_8k({"-j", "-", "-r", "44000"}), "",
         BANNER + FILES_8K + "Sampling frequency = 44000 Hz\n\n" + BAD_RATE + USAGE, 2},
        {"replaced_dash_output_is_no_output",
         {"-i", "a.raw", "-o", "b.raw", "-t", "-", "-t", "r.txt", "-r", "8000"},
         BANNER +
             "\nReference file:  a.raw\nEvaluated file:  b.raw\nResults text file: -\n "
             "Results text file: r.txt\n Sampling frequency =  8000 Hz\n\n" +
             frame_counter(2) + DONE,
         "",
         0,
         data::none,
         true},
    };
}

void PrintTo(const stream_case& c, std::ostream* os) {
    *os << c.name;
}

// The data the case's "-" output should carry: that of the same run with the output in a
// file, its command line (in the entry) as given.
std::string expected_data(const stream_case& c) {
    if (c.on_stdout == data::none) {
        return "";
    }
    std::vector<std::string> args = c.args;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (i + 1 < args.size() && args[i + 1] == "-" && args[i][0] == '-') {
            args[i + 1] = "twin.out";
        } else if (args[i].size() > 2 && args[i].substr(args[i].size() - 2) == "=-") {
            args[i] = args[i].substr(0, args[i].size() - 1) + "twin.out";
        }
    }
    scratch_dir twin;
    prepare(twin.path);
    const tool_result r = run_tool(twin.path, args);
    EXPECT_EQ(r.status, 0) << "the twin run failed";
    const std::string contents = read_file(twin.path / "twin.out");
    if (c.on_stdout == data::results) {
        return command_line_of(c.args) + after_first_line(contents);
    }
    return contents;
}

class ShellOptions : public ::testing::TestWithParam<stream_case> {};

TEST_P(ShellOptions, BytesOnEachStreamStatusAndFiles) {
    const stream_case& c = GetParam();
    scratch_dir dir;
    prepare(dir.path);
    const split_run r = run_split(dir.path, c.args);
    EXPECT_EQ(r.out, c.out + expected_data(c));
    std::string err = c.err; // a reason names the folder a relative path was taken from
    replace_all(err, "{dir}", fs::canonical(dir.path).string());
    EXPECT_EQ(r.err, err);
    EXPECT_EQ(r.status, c.status);
    const std::string results = read_file(dir.path / "r.txt");
    if (c.entry_in_file) {
        EXPECT_EQ(results.substr(0, results.find('\n') + 1), command_line_of(c.args));
        EXPECT_NE(results.find(" Frames\nEner Ratio"), std::string::npos);
    } else {
        EXPECT_EQ(results, "");
    }
    EXPECT_FALSE(fs::exists(dir.path / "-")) << "\"-\" was taken for a file name";
}

INSTANTIATE_TEST_SUITE_P(Cases, ShellOptions, ::testing::ValuesIn(stream_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Every long option in both of its forms gives the console, entry and files of the letters.
TEST(LongOptions, SameConsoleEntryAndFilesAsTheLetters) {
    const std::vector<std::string> letters = {"-i", "a.raw", "-o", "b.raw",   "-t", "r.txt",
                                              "-r", "8000",  "-v", "f.vad",   "-b", "300,3400",
                                              "-c", "r.csv", "-j", "r.jsonl", "-p", "t.csv",
                                              "-g", "g.svg", "-k", "1",       "-d", "3"};
    const std::vector<std::string> words = {
        "--reference=a.raw", "--processed", "b.raw",    "--results=r.txt", "--rate",  "8000",
        "--vad=f.vad",       "--bands",     "300,3400", "--csv=r.csv",     "--json",  "r.jsonl",
        "--trace=t.csv",     "--picture",   "g.svg",    "--channel=1",     "--delay", "3"};
    scratch_dir by_letter;
    scratch_dir by_word;
    prepare(by_letter.path);
    prepare(by_word.path);
    const split_run a = run_split(by_letter.path, letters);
    const split_run b = run_split(by_word.path, words);
    ASSERT_EQ(a.status, 0);
    EXPECT_EQ(b.status, 0);
    EXPECT_EQ(b.out, a.out);
    EXPECT_EQ(b.err, "");
    const std::string entry = read_file(by_word.path / "r.txt");
    EXPECT_EQ(entry.substr(0, entry.find('\n') + 1), command_line_of(words));
    EXPECT_EQ(after_first_line(entry), after_first_line(read_file(by_letter.path / "r.txt")));
    for (const char* file : {"r.csv", "r.jsonl", "t.csv", "g.svg"}) {
        EXPECT_EQ(read_file(by_word.path / file), read_file(by_letter.path / file)) << file;
    }
}

// A script pipes the record of a quiet run straight into a JSON parser.
TEST(ShellPipes, QuietJsonToStandardOutputParses) {
    if (std::system("python3 -c 'import json' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3 is not present";
    }
    scratch_dir dir;
    prepare(dir.path);
    const std::string command = "cd '" + dir.path.string() +
                                "' && '" LORVENK_BINARY
                                "' -q -i a.raw -o b.raw -t r.txt -r 8000 -j - | python3 -c "
                                "'import json, sys; r = json.load(sys.stdin); "
                                "sys.exit(0 if r[\"bands\"][0][\"band\"] == 0 else 1)'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

} // namespace
