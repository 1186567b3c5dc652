// --pairs: a list of pairs measured in one process gives each pair the entry, CSV rows and
// JSON record that the pair's own run gives, in the list's order, for any thread count; a
// failed pair is told and the others go on; a list that cannot be read, an option of one run
// beside it or a listed file that is an output refuses the whole command line.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

struct listed {
    std::string reference;
    std::string processed;
    std::string flags; // empty: none
};

std::string line_of(const listed& pair) {
    return pair.reference + '\t' + pair.processed + (pair.flags.empty() ? "" : '\t' + pair.flags);
}

std::vector<std::string> files_of(const listed& pair) {
    std::vector<std::string> args{"-i", pair.reference, "-o", pair.processed};
    if (!pair.flags.empty()) {
        args.insert(args.end(), {"-v", pair.flags});
    }
    return args;
}

// A folder that sees the golden signals as signals/.
struct golden_folder : scratch_dir {
    golden_folder() { fs::create_directory_symlink(golden_dir() / "signals", path / "signals"); }
};

// A folder with two short signals, a.raw and b.raw, and the list l.tsv.
struct list_folder : scratch_dir {
    explicit list_folder(const std::string& list) {
        write_pcm(path / "a.raw", noise(800, 1000, 1));
        write_pcm(path / "b.raw", noise(800, 1000, 2));
        write_file(path / "l.tsv", list);
    }
};

const std::vector<std::string> OUTPUTS = {"-t", "r.txt", "-c", "r.csv", "-j", "r.jsonl"};

struct appended {
    std::string results, csv, json;
};

appended appended_in(const fs::path& dir) {
    auto read = [&](const char* name) {
        return fs::exists(dir / name) ? read_file(dir / name) : std::string();
    };
    return {read("r.txt"), read("r.csv"), read("r.jsonl")};
}

// What the folder's outputs hold, and the folder left without them.
appended take_appended(const fs::path& dir) {
    const appended found = appended_in(dir);
    for (const char* name : {"r.txt", "r.csv", "r.jsonl"}) {
        fs::remove(dir / name);
    }
    return found;
}

void expect_appended(const fs::path& dir, const appended& expected) {
    const appended got = appended_in(dir);
    EXPECT_EQ(got.results, expected.results);
    EXPECT_EQ(got.csv, expected.csv);
    EXPECT_EQ(got.json, expected.json);
}

// The pairs run one by one, each as `-i REF -o PROC [-v VAD]` followed by `options`, into a
// fresh folder; the number of them that failed.
int single_runs(const fs::path& dir, const std::vector<listed>& pairs,
                const std::vector<std::string>& options) {
    int failed = 0;
    for (const listed& pair : pairs) {
        failed += run_tool(dir, with(files_of(pair), options)).status != 0 ? 1 : 0;
    }
    return failed;
}

std::string console_of_list(const std::string& list, const std::string& rate) {
    return BANNER + "\nPairs list:  " + list +
           "\nResults text file: r.txt\n Sampling frequency = " + rate + " Hz\n\n";
}

const std::string DONE = "\n Done.\n\n";

// The golden cases of one rate.
std::vector<listed> golden_pairs(const std::string& rate) {
    std::vector<listed> pairs;
    for (const golden_run& run : golden_runs()) {
        if (run.rate == rate) {
            pairs.push_back({run.reference, run.processed, run.flags});
        }
    }
    return pairs;
}

// A list's text, with a comment, an empty line and a line ended by CR LF among its pairs.
std::string list_text(const std::vector<listed>& pairs) {
    std::string text = "# reference\tprocessed\tvad\n\n";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        text += line_of(pairs[i]) + (i == 1 ? "\r\n" : "\n");
    }
    return text;
}

struct golden_list_case {
    std::string rate;
    std::vector<std::string> options; // beside the outputs and the rate
};

void PrintTo(const golden_list_case& c, std::ostream* os) {
    *os << c.rate;
    for (const std::string& o : c.options) {
        *os << ' ' << o;
    }
}

class GoldenList : public ::testing::TestWithParam<golden_list_case> {};

// Every golden case of a rate, three times over in a list (the 16 kHz ones hold a pair whose
// flag file runs out, which fails), against the same runs one by one, at 1 and 8 threads: the
// same results file, CSV and JSON Lines, byte for byte, and the failures counted.
TEST_P(GoldenList, EqualsTheSingleRunsInOrderAtAnyThreadCount) {
    const golden_list_case& c = GetParam();
    std::vector<listed> pairs;
    for (int round = 0; round < 3; ++round) {
        for (const listed& pair : golden_pairs(c.rate)) {
            pairs.push_back(pair);
        }
    }
    ASSERT_FALSE(pairs.empty());
    for (const char* threads : {"1", "8"}) {
        SCOPED_TRACE(threads);
        std::vector<std::string> options = with(OUTPUTS, {"-r", c.rate});
        options = with(options, c.options);
        options = with(options, {"--threads", threads});

        golden_folder alone;
        const int failed = single_runs(alone.path, pairs, options);
        const appended expected = appended_in(alone.path);

        golden_folder listed_dir;
        write_file(listed_dir.path / "l.tsv", list_text(pairs));
        const tool_result r = run_tool(listed_dir.path, with({"--pairs", "l.tsv"}, options));
        expect_appended(listed_dir.path, expected);
        EXPECT_EQ(r.status, failed > 0 ? 1 : 0);
        const std::string ending = failed > 0 ? std::to_string(failed) + " of " +
                                                    std::to_string(pairs.size()) + " pairs failed\n"
                                              : DONE;
        EXPECT_TRUE(r.console.ends_with(ending)) << r.console;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rates, GoldenList,
    ::testing::Values(golden_list_case{"8000", {}}, golden_list_case{"16000", {}},
                      golden_list_case{"32000", {}}, golden_list_case{"48000", {}},
                      golden_list_case{"16000",
                                       {"-b", "bark", "-d", "12", "-k", "1", "--tag", "codec=x"}},
                      golden_list_case{"48000", {"-d", "auto", "-b", "300,3400,8000"}}));

// A pair of two minutes among short ones spreads its frames over threads of its own; the
// list's bytes stay those of the runs one by one.
TEST(Pairs, ALongPairAmongShortOnes) {
    golden_folder dir;
    write_pcm(dir.path / "long_ref.raw", noise(8000 * 130, 8000, 5));
    write_pcm(dir.path / "long_proc.raw", noise(8000 * 130, 4000, 5));
    std::vector<listed> pairs = golden_pairs("8000");
    pairs.insert(pairs.begin() + 1, listed{"long_ref.raw", "long_proc.raw", ""});
    const std::vector<std::string> options = with(OUTPUTS, {"-r", "8000", "--threads", "4"});
    single_runs(dir.path, pairs, options);
    const appended expected = take_appended(dir.path);
    write_file(dir.path / "l.tsv", list_text(pairs));
    EXPECT_EQ(run_tool(dir.path, with({"--pairs", "l.tsv"}, options)).status, 0);
    expect_appended(dir.path, expected);
}

// A pair in the middle whose reference is missing: its message names its line and files, the
// pairs around it are appended, and the run ends with the count and status 1.
TEST(Pairs, AFailedPairIsToldAndTheOthersGoOn) {
    golden_folder dir;
    const std::vector<listed> good = golden_pairs("8000");
    ASSERT_GE(good.size(), 2u);
    const listed missing{"missing.raw", good[0].processed, ""};
    const std::vector<std::string> options = with(OUTPUTS, {"-r", "8000"});
    single_runs(dir.path, {good[0], good[1]}, options);
    const appended expected = take_appended(dir.path);

    write_file(dir.path / "l.tsv",
               line_of(good[0]) + "\n" + line_of(missing) + "\n" + line_of(good[1]) + "\n");
    const tool_result r = run_tool(dir.path, with({"--pairs", "l.tsv"}, options));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.console, console_of_list("l.tsv", " 8000") +
                             "Pair on line 2 of l.tsv (missing.raw, " + good[0].processed +
                             "): Error opening reference input file: missing.raw !!\n"
                             "1 of 3 pairs failed\n");
    expect_appended(dir.path, expected);
}

// A list from standard input gives what the same list from a file gives; the CSV on
// standard output starts with its header once, as a single run into an empty file writes it;
// the console, on standard error, counts no pairs where it is no terminal.
TEST(Pairs, StandardInputListAndCsvOnStandardOutput) {
    golden_folder dir;
    const std::vector<listed> pairs = golden_pairs("48000");
    write_file(dir.path / "l.tsv", list_text(pairs));
    const std::vector<std::string> options = {"-t", "r.txt", "-r", "48000", "-c", "-"};
    const split_run from_file = run_split(dir.path, with({"--pairs", "l.tsv"}, options));
    const std::string results_from_file = read_file(dir.path / "r.txt");
    fs::remove(dir.path / "r.txt");
    const split_run from_stdin = run_split(dir.path, with({"--pairs", "-"}, options), "l.tsv");

    golden_folder alone;
    single_runs(alone.path, pairs, {"-t", "r.txt", "-r", "48000", "-c", "r.csv"});

    EXPECT_EQ(from_stdin.status, 0);
    EXPECT_EQ(read_file(dir.path / "r.txt"), results_from_file);
    EXPECT_EQ(from_file.out, read_file(alone.path / "r.csv"));
    EXPECT_EQ(from_stdin.out, from_file.out);
    EXPECT_EQ(from_stdin.err, console_of_list("-", "48000") + DONE);
}

// A line that is not two or three files is named by its number; nothing is measured, no
// output is created, status 2.
TEST(Pairs, MalformedLinesAreNamedByTheirNumber) {
    const std::string NOT_A_PAIR =
        "expected a reference, a processed and optionally a VAD file, separated by tabs";
    const std::string BAD_TAG = "a tag column takes KEY=VALUE, a KEY of letters, digits, _ and -, "
                                "a VALUE without a newline";
    struct malformed {
        std::string list;
        int line;
        std::string detail;
    };
    const std::vector<malformed> cases = {
        {"a.raw\n", 1, NOT_A_PAIR},
        {"# a comment\n\na.raw\tb.raw\nc.raw b.raw\n", 4, NOT_A_PAIR},
        {"a.raw\tb.raw\tc.vad\td.raw\n", 1, BAD_TAG},
        {"a.raw\tb.raw\t-\t=x\n", 1, BAD_TAG},
        {"a.raw\tb.raw\t-\tk/1=x\n", 1, BAD_TAG},
        {"a.raw\tb.raw\n\nb.raw\ta.raw\t-\tk=x\tj=y\tk=z\n", 3,
         "a tag key given twice on the line"},
        {"a.raw\tb.raw\t-\tversion=B\n", 1, "tag version is given by --tag as well"},
        {"a.raw\t\tb.raw\n", 1, NOT_A_PAIR},
        {"a.raw\tb.raw\t\n", 1, NOT_A_PAIR},
        {"\ta.raw\n", 1, NOT_A_PAIR},
        {std::string("a.raw\tb\0.raw\n", 13), 1, NOT_A_PAIR},
        {"a.raw\tb.raw\n-\tb.raw\n", 2, "standard input (-) cannot be a file of a listed pair"},
    };
    for (const malformed& c : cases) {
        SCOPED_TRACE(c.list);
        list_folder dir(c.list);
        const tool_result r = run_tool(
            dir.path, {"--pairs", "l.tsv", "-t", "r.txt", "-r", "8000", "--tag", "version=A"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.console, console_of_list("l.tsv", " 8000") + "Line " + std::to_string(c.line) +
                                 " of pairs list l.tsv: " + c.detail + " !!\n");
        EXPECT_FALSE(fs::exists(dir.path / "r.txt"));
    }
}

// Tags on a line of the list (after "-" for no flag file, or after the flag file) tag that
// pair: its entry, CSV rows and record are those of the pair run alone with the command's
// --tag and then the line's.
TEST(Pairs, TagsPerLineAreThoseOfThePairRunAlone) {
    list_folder dir("a.raw\tb.raw\t-\trate=16k\tsentence=s 1\n"
                    "b.raw\ta.raw\n"
                    "a.raw\ta.raw\tb.raw\tsentence=s3\n");
    const std::vector<std::string> options =
        with({"-q", "-r", "8000", "--tag", "version=A"}, OUTPUTS);
    ASSERT_EQ(run_tool(dir.path, with({"--pairs", "l.tsv"}, options)).status, 0);
    const appended listed_runs = take_appended(dir.path);
    const std::pair<std::vector<std::string>, std::vector<std::string>> alone[] = {
        {{"-i", "a.raw", "-o", "b.raw"}, {"--tag", "rate=16k", "--tag", "sentence=s 1"}},
        {{"-i", "b.raw", "-o", "a.raw"}, {}},
        {{"-i", "a.raw", "-o", "a.raw", "-v", "b.raw"}, {"--tag", "sentence=s3"}},
    };
    for (const auto& [files, tags] : alone) { // the line's tags last, after the command's
        ASSERT_EQ(run_tool(dir.path, with(with(files, options), tags)).status, 0);
    }
    expect_appended(dir.path, listed_runs);
    EXPECT_NE(
        listed_runs.json.find("\"tags\":{\"version\":\"A\",\"rate\":\"16k\",\"sentence\":\"s 1\"}"),
        std::string::npos);
}

// A list of blank lines and comments only would measure nothing and pass: it is refused as a
// list that cannot be read as one is, before any output is created.
TEST(Pairs, AListOfNoPairIsRefused) {
    for (const char* list : {"", "# only a comment\n", "\n\r\n# a\n#\tb\tc\n"}) {
        SCOPED_TRACE(list);
        list_folder dir(list);
        const tool_result r = run_tool(dir.path, {"--pairs", "l.tsv", "-t", "r.txt", "-r", "8000"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.console,
                  console_of_list("l.tsv", " 8000") + "Pairs list l.tsv holds no pair !!\n");
        EXPECT_FALSE(fs::exists(dir.path / "r.txt"));
    }
}

// A FIFO, standard input as /dev/stdin or a device named by two pairs would feed its bytes to
// both: the list is refused at the second, before anything is opened (a FIFO nobody writes
// would block its reader) or created. Within one pair the clash check refuses it, as for a
// single run; a regular file may stand in many pairs.
TEST(Pairs, AStreamNamedByTwoPairsIsRefused) {
    const std::string detail_of_line_1 =
        "a pipe, FIFO or device named on line 1 too; it can feed one pair only";
    struct shared {
        std::string list;
        int line;
    };
    const std::vector<shared> cases = {
        {"a.raw\tf.fifo\nb.raw\ta.raw\nf.fifo\tb.raw\n", 3},
        {"/dev/stdin\ta.raw\n# a comment\na.raw\t/dev/stdin\n", 3},
        {"a.raw\t/dev/zero\n/dev/zero\tb.raw\n", 2},
        {"a.raw\tb.raw\tf.fifo\na.raw\tb.raw\tf.fifo\n", 2},
    };
    for (const shared& c : cases) {
        SCOPED_TRACE(c.list);
        list_folder dir(c.list);
        ASSERT_EQ(mkfifo((dir.path / "f.fifo").c_str(), 0600), 0);
        const tool_result r = run_tool(dir.path, {"--pairs", "l.tsv", "-t", "r.txt", "-r", "8000"});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.console, console_of_list("l.tsv", " 8000") + "Line " + std::to_string(c.line) +
                                 " of pairs list l.tsv: " + detail_of_line_1 + " !!\n");
        EXPECT_FALSE(fs::exists(dir.path / "r.txt"));
    }
    list_folder dir("a.raw\tb.raw\nb.raw\ta.raw\na.raw\ta.raw\n");
    EXPECT_EQ(run_tool(dir.path, {"--pairs", "l.tsv", "-t", "r.txt", "-r", "8000"}).status, 0);
}

// Names with control bytes (a terminal title and a screen clear; a C1 control sequence in
// UTF-8) reach the console escaped as the entry's command line writes them, in a pair's
// message, in a single run's and in the echoes.
TEST(Pairs, ControlBytesInNamesAreShownEscaped) {
    const std::string hostile = "x\x1b]0;t\a\x1b[2J\xc2\x9b"
                                "1m.raw";
    const std::string shown = "x\\033]0;t\\007\\033[2J\\302\\2331m.raw";
    list_folder dir(hostile + "\tb.raw\n");
    const split_run listed =
        run_split(dir.path, {"--pairs", "l.tsv", "-t", "r.txt", "-r", "8000", "-q"});
    EXPECT_EQ(listed.status, 1);
    const std::string reason = "Reason: No such file or directory (the path is relative to " +
                               fs::canonical(dir.path).string() + ")\n";
    EXPECT_EQ(listed.err, "Pair on line 1 of l.tsv (" + shown +
                              ", b.raw): Error opening reference input file: " + shown + " !!\n" +
                              reason + "1 of 1 pairs failed\n");
    const tool_result single =
        run_tool(dir.path, {"-i", "a.raw", "-o", hostile, "-t", "r.txt", "-r", "8000"});
    EXPECT_EQ(single.status, 1);
    EXPECT_EQ(single.console, BANNER + "\nReference file:  a.raw\n" +
                                  "Error opening evaluated input file: " + shown + " !!\n");
    write_file(dir.path / hostile, read_file(dir.path / "b.raw"));
    const tool_result echoed =
        run_tool(dir.path, {"-i", "a.raw", "-o", hostile, "-t", "r.txt", "-r", "8000"});
    EXPECT_EQ(echoed.status, 0);
    EXPECT_NE(echoed.console.find("Evaluated file:  " + shown + "\n"), std::string::npos)
        << echoed.console;
    EXPECT_EQ(echoed.console.find('\x1b'), std::string::npos);
}

// The options that name a file of one run are refused beside --pairs, named as a message
// names them, before any file is opened or created.
TEST(Pairs, OptionsOfOneRunAreRefused) {
    struct refused {
        std::vector<std::string> option;
        std::string named;
    };
    const std::vector<refused> cases = {
        {{"-i", "a.raw"}, "-i"},          {{"-o", "a.raw"}, "-o"},     {{"-v", "a.raw"}, "-v"},
        {{"--reference", "a.raw"}, "-i"}, {{"-p", "trace.csv"}, "-p"}, {{"--picture=g.svg"}, "-g"}};
    for (const refused& c : cases) {
        SCOPED_TRACE(c.option[0]);
        list_folder dir("a.raw\tb.raw\n");
        const std::vector<std::string> pairs = {"--pairs", "l.tsv"};
        const std::vector<std::string> others = {"-t", "r.txt", "-r", "8000"};
        for (const auto& args :
             {with(with(pairs, c.option), others), with(with(c.option, others), pairs)}) {
            const tool_result r = run_tool(dir.path, args);
            EXPECT_EQ(r.status, 2);
            EXPECT_EQ(r.console, BANNER + c.named +
                                     " names a file of one run and is refused beside --pairs.\n\n" +
                                     USAGE);
            EXPECT_FALSE(fs::exists(dir.path / "r.txt"));
        }
    }
}

// Every file the list names is checked against the outputs before anything is appended: a
// pair naming the results file (there already, or still to be created) and the list being an
// output are refused as a single run naming them would be.
TEST(Pairs, AListedFileThatIsAnOutputIsAClash) {
    struct clash {
        std::string list;
        std::vector<std::string> outputs;
        std::string message;
    };
    const std::string before = "an earlier entry\n";
    const std::vector<clash> cases = {
        {"a.raw\tb.raw\nr.txt\tb.raw\n",
         {"-t", "r.txt"},
         "Pair on line 2 of l.tsv (r.txt, b.raw): Same file given for -i and -t: r.txt !!\n"},
        {"a.raw\tb.raw\ta.raw\n\na.raw\tnew.txt\n",
         {"-t", "r.txt", "-j", "new.txt"},
         "Pair on line 3 of l.tsv (a.raw, new.txt): Same file given for -o and -j: new.txt !!\n"},
        {"a.raw\tb.raw\tr.csv\n",
         {"-t", "r.txt", "-c", "r.csv"},
         "Pair on line 1 of l.tsv (a.raw, b.raw, r.csv): Same file given for -v and -c: r.csv "
         "!!\n"},
        {"a.raw\tb.raw\n", {"-t", "l.tsv"}, "Same file given for --pairs and -t: l.tsv !!\n"},
    };
    for (const clash& c : cases) {
        SCOPED_TRACE(c.message);
        list_folder dir(c.list);
        write_file(dir.path / "r.txt", before);
        const tool_result r =
            run_tool(dir.path, with(with({"--pairs", "l.tsv"}, c.outputs), {"-r", "8000"}));
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.console, BANNER + "\nPairs list:  l.tsv\nResults text file: " + c.outputs[1] +
                                 "\n Sampling frequency =  8000 Hz\n\n" + c.message);
        EXPECT_EQ(read_file(dir.path / "r.txt"), before);
        EXPECT_FALSE(fs::exists(dir.path / "new.txt"));
        EXPECT_FALSE(fs::exists(dir.path / "r.csv"));
    }
}

// Runs the tool in `dir` with standard error on a terminal, standard output in a file;
// gives what the terminal showed.
split_run run_on_terminal(const fs::path& dir, const std::vector<std::string>& args) {
    int terminal = -1;
    int side = -1;
    if (openpty(&terminal, &side, nullptr, nullptr, nullptr) != 0) {
        return {-1, "", ""};
    }
    const fs::path out = dir / ".out";
    const pid_t pid = fork();
    if (pid == 0) {
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (chdir(dir.c_str()) != 0 || out_fd < 0 || dup2(out_fd, 1) < 0 || dup2(side, 2) < 0) {
            _exit(127);
        }
        close(terminal);
        exec_tool(args);
    }
    close(side);
    std::string shown;
    char buffer[4096];
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(terminal);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    split_run r{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1, read_file(out), shown};
    fs::remove(out);
    return r;
}

// On a terminal, the pairs done are counted on one line of standard error, redrawn in place
// and cleared for a failed pair's message; with -q nothing counts them.
TEST(Pairs, ProgressOnATerminalOnly) {
    golden_folder dir;
    const std::vector<listed> good = golden_pairs("8000");
    write_file(dir.path / "l.tsv",
               line_of(good[0]) + "\nmissing.raw\tb.raw\n" + line_of(good[1]) + "\n");
    const std::vector<std::string> args = {"--pairs", "l.tsv", "-t", "r.txt", "-r", "8000"};
    const split_run shown = run_on_terminal(dir.path, args);
    EXPECT_EQ(shown.status, 1);
    // The terminal ends each line with CR LF; the failed pair's reason is on standard error.
    const std::string reason = "Reason: No such file or directory (the path is relative to " +
                               std::filesystem::canonical(dir.path).string() + ")\r\n";
    EXPECT_EQ(shown.err, "\rPairs done: 0 of 3\rPairs done: 1 of 3\r" + std::string(18, ' ') +
                             "\r" + reason + "\rPairs done: 2 of 3\rPairs done: 3 of 3\r\n");
    EXPECT_EQ(shown.out, console_of_list("l.tsv", " 8000") +
                             "Pair on line 2 of l.tsv (missing.raw, b.raw): Error opening "
                             "reference input file: missing.raw !!\n1 of 3 pairs failed\n");

    const split_run quiet = run_on_terminal(dir.path, with({"-q"}, args));
    EXPECT_EQ(quiet.status, 1);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "Pair on line 2 of l.tsv (missing.raw, b.raw): Error opening reference "
                         "input file: missing.raw !!\r\n" +
                             reason + "1 of 3 pairs failed\r\n");
}

} // namespace
