// Writes cut short by the system, end to end: a file-size limit, a reader that has gone, and a
// signal that ends the run. The tool is started with every signal at its default action, as
// a shell starts it, so whatever it survives it survives by itself. Each outcome must be one
// that the files justify: an entry or record is whole or absent, a trace or picture is the
// new one or the earlier one, and no temporary file stays.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

const std::string SILENCE(2 * 320, '\0'); // two frames at 8000 Hz
const std::string EARLIER = "earlier entry\n";
const std::string OLD_ROWS = CSV_COLUMNS + "old rows\n";
const std::string OLD_TRACE = "old trace\n";
const std::string OLD_PICTURE = "<svg>old picture</svg>\n";
const std::string OLD_RECORD = "old record\n";
const std::string BAND_LINE =
    "Ener Ratio (Out/In) for critical band  0 (    0 Hz -  4000 Hz) =  +0.000043 dB  (  +0.00%)\n";
// Silent signals: a precise ratio of 1, no level, both frames at the floor.
const std::string CSV_ROW =
    "a.raw,b.raw,,8000,2,2,0,0,4000,1,0.000043,0.00,1,0.000000,,,2,,,,,,,,\n";
const std::string TRACE =
    "frame,time_s,active,ref_db_0,proc_db_0,gain_db_0,ref_dbfs_0,proc_dbfs_0\n"
    "0,0.00,1,-15.228788,-15.228788,0.000000,,\n"
    "1,0.02,1,-15.228788,-15.228788,0.000000,,\n";

using words = std::vector<std::string>;

words run_with(const words& more) {
    return with({"-i", "a.raw", "-o", "b.raw", "-t", "R.txt", "-r", "8000"}, more);
}

std::string entry_of(const words& args) {
    return echoed_command(args) + "\nFor all Frames\n" + BAND_LINE + "\n" + std::string(126, '-') +
           "\n\n";
}

void write_folder(const fs::path& dir) {
    write_file(dir / "a.raw", SILENCE);
    write_file(dir / "b.raw", SILENCE);
    write_file(dir / "R.txt", EARLIER);
    write_file(dir / "C.csv", OLD_ROWS);
    write_file(dir / "T.csv", OLD_TRACE);
    write_file(dir / "G.svg", OLD_PICTURE);
    write_file(dir / "J.jsonl", OLD_RECORD);
}

// The bytes of every output of the folder, in the order R, C, J, T, G.
std::vector<std::string> outputs_in(const fs::path& dir) {
    std::vector<std::string> bytes;
    for (const char* name : {"R.txt", "C.csv", "J.jsonl", "T.csv", "G.svg"}) {
        bytes.push_back(read_file(dir / name));
    }
    return bytes;
}

// The names in `dir` other than the ones the folder started with.
std::vector<std::string> strays(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name != "a.raw" && name != "b.raw" && name != "R.txt" && name != "C.csv" &&
            name != "T.csv" && name != "G.svg" && name != "J.jsonl") {
            names.push_back(name);
        }
    }
    return names;
}

struct child_setup {
    rlim_t file_size_limit = RLIM_INFINITY;
    int extra_fd = -1;                                            // passed on as descriptor 3
    std::vector<std::pair<std::string, std::string>> environment; // set in the tool's
};

// Starts the tool in `dir` with every signal at its default action and its console into a
// pipe, whose read end is returned in `console_fd`.
pid_t start_tool(const fs::path& dir, const words& args, const child_setup& how, int& console_fd) {
    int out[2];
    if (pipe(out) != 0) {
        return -1;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        for (int sig = 1; sig < NSIG; ++sig) {
            std::signal(sig, SIG_DFL);
        }
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        const rlimit limit{how.file_size_limit, how.file_size_limit};
        // The extra descriptor is moved out of the way first: a pipe end may be 3.
        const int extra = how.extra_fd >= 0 ? fcntl(how.extra_fd, F_DUPFD, 10) : -1;
        if (chdir(dir.c_str()) != 0 || dup2(out[1], 1) < 0 ||
            setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            _exit(127);
        }
        close(out[0]);
        close(out[1]);
        if (extra >= 0 && (dup2(extra, 3) < 0 || close(extra) != 0)) {
            _exit(127);
        }
        for (const auto& [name, value] : how.environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        exec_tool(args);
    }
    close(out[1]);
    console_fd = out[0];
    return pid;
}

int wait_status(pid_t pid) {
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

struct finished {
    int status;
    std::string console;
};

finished run_to_end(const fs::path& dir, const words& args, const child_setup& how = {}) {
    int console_fd = -1;
    const pid_t pid = start_tool(dir, args, how, console_fd);
    finished run{-1, ""};
    char buf[4096];
    for (ssize_t got; (got = read(console_fd, buf, sizeof buf)) > 0;) {
        run.console.append(buf, static_cast<std::size_t>(got));
    }
    close(console_fd);
    run.status = wait_status(pid);
    return run;
}

// The console's last line, after the frame counter where that stands before it.
std::string tail_line(const std::string& console) {
    const std::size_t end = console.size() > 0 ? console.size() - 1 : 0;
    const std::size_t start = console.find_last_of("\n\r", end > 0 ? end - 1 : 0);
    return console.substr(start == std::string::npos ? 0 : start + 1);
}

// Limits from below the results file's size to past the last record, every third byte and
// each side of both boundaries: the run either completes or names the file it could not write,
// and the entry and the record stay both or neither. The CSV file starts longer than the results
// file will be, so that the record, not only the entry, meets the limit.
TEST(FileSizeLimit, EveryCutPointLeavesTheEntryAndRecordBothOrNeither) {
    const words args = run_with({"-c", "C.csv"});
    const std::string entry = entry_of(args);
    const std::size_t results_full = EARLIER.size() + entry.size();
    const std::string old_rows = CSV_COLUMNS + std::string(results_full + 20, 'r') + "\n";
    const std::size_t rows_full = old_rows.size() + CSV_ROW.size();
    std::vector<std::size_t> limits{results_full - 1, results_full, rows_full - 1, rows_full};
    for (std::size_t limit = EARLIER.size() - 2; limit <= rows_full + 2; limit += 3) {
        limits.push_back(limit);
    }
    for (const std::size_t limit : limits) {
        scratch_dir scratch;
        write_folder(scratch.path);
        write_file(scratch.path / "C.csv", old_rows);
        const finished run = run_to_end(scratch.path, args, {static_cast<rlim_t>(limit), -1, {}});
        const std::string results = read_file(scratch.path / "R.txt");
        const std::string rows = read_file(scratch.path / "C.csv");
        SCOPED_TRACE("limit " + std::to_string(limit));
        if (limit < results_full) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(tail_line(run.console), "Error writing results text file: R.txt !!\n");
            EXPECT_EQ(results, EARLIER);
            EXPECT_EQ(rows, old_rows);
        } else if (limit < rows_full) {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(tail_line(run.console), "Error writing CSV results file: C.csv !!\n");
            EXPECT_EQ(results, EARLIER); // taken back with the record
            EXPECT_EQ(rows, old_rows);
        } else {
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(results, EARLIER + entry);
            EXPECT_EQ(rows, old_rows + CSV_ROW);
        }
    }
}

TEST(FileSizeLimit, TraceAndPictureStayAsTheyWereWhenTheirNewFileCannotBeWritten) {
    const words args = run_with({"-p", "T.csv", "-g", "G.svg"});
    struct limit_case {
        rlim_t limit;
        const char* message;
    };
    for (const limit_case& c :
         {limit_case{0, "Error writing trace file: T.csv !!\n"},
          limit_case{TRACE.size() - 1, "Error writing trace file: T.csv !!\n"},
          limit_case{TRACE.size(), "Error writing picture file: G.svg !!\n"},
          limit_case{3000, "Error writing picture file: G.svg !!\n"}}) {
        scratch_dir scratch;
        write_folder(scratch.path);
        const finished run = run_to_end(scratch.path, args, {c.limit, -1, {}});
        SCOPED_TRACE("limit " + std::to_string(c.limit));
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(tail_line(run.console), c.message);
        EXPECT_EQ(read_file(scratch.path / "T.csv"), OLD_TRACE);
        EXPECT_EQ(read_file(scratch.path / "G.svg"), OLD_PICTURE);
        EXPECT_EQ(read_file(scratch.path / "R.txt"), EARLIER);
        EXPECT_TRUE(strays(scratch.path).empty());
    }
}

// A console reader that goes away, at any point of the console's text, is no reason to fail
// a run whose files were written: one entry and one row each time, status 0.
TEST(LostConsole, ReaderLeavingAtAnyPointNeitherFailsNorRepeatsTheRun) {
    const words args = run_with({"-c", "C.csv"});
    const std::string entry = entry_of(args);
    scratch_dir scratch;
    write_folder(scratch.path);
    std::string results = EARLIER;
    std::string rows = OLD_ROWS;
    for (std::size_t keep = 0; keep < 400; keep += 7) {
        int console_fd = -1;
        const pid_t pid = start_tool(scratch.path, args, {}, console_fd);
        std::string got(keep, '\0');
        std::size_t have = 0;
        for (ssize_t n = 1; have < keep && n > 0; have += static_cast<std::size_t>(n)) {
            n = read(console_fd, got.data() + have, keep - have);
            if (n <= 0) {
                break;
            }
        }
        close(console_fd);
        SCOPED_TRACE("reader kept " + std::to_string(keep) + " bytes");
        EXPECT_EQ(wait_status(pid), 0);
        results += entry;
        rows += CSV_ROW;
        ASSERT_EQ(read_file(scratch.path / "R.txt"), results);
        ASSERT_EQ(read_file(scratch.path / "C.csv"), rows);
    }
}

TEST(LostConsole, RecordsIntoAPipeWithoutReaderFailWithTheirMessage) {
    const words args = run_with({"-c", "/dev/fd/3"});
    scratch_dir scratch;
    write_folder(scratch.path);
    int records[2];
    ASSERT_EQ(pipe(records), 0);
    close(records[0]);
    const finished run = run_to_end(scratch.path, args, {RLIM_INFINITY, records[1], {}});
    close(records[1]);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(tail_line(run.console), "Error writing CSV results file: /dev/fd/3 !!\n");
    EXPECT_EQ(read_file(scratch.path / "R.txt"), EARLIER);
}

// Waits until `path` grows past `size` (the entry's write has begun), then sends `sig`; or
// sends it anyway once the run has ended.
void signal_when_growing(pid_t pid, const fs::path& path, std::uintmax_t size, int sig) {
    std::error_code ignored;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (fs::file_size(path, ignored) <= size && std::chrono::steady_clock::now() < give_up) {
        siginfo_t ended{};
        if (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            ended.si_pid != 0) {
            break;
        }
    }
    kill(pid, sig);
}

// A large entry (the rate given eight times, each value 100 KB long: "8000xxx...", read as
// 8000), alone or with a trace, and SIGTERM, SIGINT or SIGHUP sent while the entry is being
// written, or at any other moment of the run: the entry is whole or absent, the trace is the
// new one or the earlier one, and no temporary file stays.
TEST(EndingSignal, NeverTearsAnEntryNorLeavesATemporaryFile) {
    words plain = run_with({});
    for (int i = 0; i < 8; ++i) {
        plain.push_back("-r");
        plain.push_back("8000" + std::string(100000, 'x'));
    }
    words traced = plain;
    traced.push_back("-p");
    traced.push_back("T.csv");
    scratch_dir scratch;
    write_folder(scratch.path);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_to_end(scratch.path, traced).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    std::string results = EARLIER + entry_of(traced);
    ASSERT_EQ(read_file(scratch.path / "R.txt"), results);

    std::mt19937 rng(13);
    std::uniform_int_distribution<long> delay(0, took.count() * 5 / 4);
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int interrupted = 0;
    for (int round = 0; round < 36; ++round) {
        // Without a trace the signals keep their default action, which is what can cut a
        // write short; with one, the tool catches them to remove its temporary file.
        const words& args = round % 4 == 3 ? traced : plain;
        write_file(scratch.path / "T.csv", OLD_TRACE);
        int console_fd = -1;
        const pid_t pid = start_tool(scratch.path, args, {}, console_fd);
        close(console_fd);
        const int sig = signals[round % 3];
        if (round % 4 != 1) {
            signal_when_growing(pid, scratch.path / "R.txt", results.size(), sig);
        } else {
            std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
            kill(pid, sig);
        }
        const int status = wait_status(pid);
        interrupted += status != 0 ? 1 : 0;
        const std::string now = read_file(scratch.path / "R.txt");
        SCOPED_TRACE("round " + std::to_string(round) + ", status " + std::to_string(status));
        if (now != results) {
            results += entry_of(args);
            ASSERT_EQ(now.size(), results.size()) << "a torn entry";
            ASSERT_TRUE(now == results);
        }
        const std::string trace = read_file(scratch.path / "T.csv");
        ASSERT_TRUE(trace == OLD_TRACE || trace == TRACE) << trace;
        ASSERT_TRUE(strays(scratch.path).empty()) << strays(scratch.path)[0];
    }
    EXPECT_GT(interrupted, 0);
}

// The lines of `text` cut after each end of an item: an entry ends with its rule and the empty
// line after it, a row or record with its newline.
std::vector<std::string> items_of(const std::string& text, const std::string& end) {
    std::vector<std::string> items;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t at = text.find(end, start);
        const std::size_t stop = at == std::string::npos ? text.size() : at + end.size();
        items.push_back(text.substr(start, stop - start));
        start = stop;
    }
    return items;
}

std::string first_items(const std::vector<std::string>& items, std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count && i < items.size(); ++i) {
        text += items[i];
    }
    return text;
}

// A list of many short pairs on eight threads, with large records (a long tag), and SIGTERM,
// SIGINT or SIGHUP sent at a random moment: the results, CSV and JSON files hold the same
// first pairs of the list, each pair's entry, rows and record whole, as the whole list leaves
// them.
TEST(EndingSignal, StopsAListOfPairsBetweenWholePairs) {
    scratch_dir scratch;
    std::string list;
    constexpr int PAIRS = 1500;
    for (int n = 0; n < PAIRS; ++n) {
        const std::string number = std::to_string(n);
        const std::string a = std::string("a").append(number).append(".raw");
        const std::string b = std::string("b").append(number).append(".raw");
        write_file(scratch.path / a, SILENCE);
        write_file(scratch.path / b, std::string(320 * (1 + n % 3), '\1'));
        list += a + "\t" + b + "\n";
    }
    write_file(scratch.path / "l.tsv", list);
    const words args = {"--pairs",   "l.tsv", "-t",    "R.txt", "-r",
                        "8000",      "-c",    "C.csv", "-j",    "J.jsonl",
                        "--threads", "8",     "-q",    "--tag", "note=" + std::string(3000, 'n')};
    auto remove_outputs = [&] {
        for (const char* name : {"R.txt", "C.csv", "J.jsonl"}) {
            fs::remove(scratch.path / name);
        }
    };
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(run_to_end(scratch.path, args).status, 0);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
    const std::vector<std::string> entries =
        items_of(read_file(scratch.path / "R.txt"), std::string(126, '-') + "\n\n");
    const std::string csv = read_file(scratch.path / "C.csv");
    const std::vector<std::string> rows = items_of(csv.substr(CSV_COLUMNS.size()), "\n");
    const std::vector<std::string> records = items_of(read_file(scratch.path / "J.jsonl"), "\n");
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(PAIRS));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(PAIRS)); // one band at 8000 Hz
    ASSERT_EQ(records.size(), static_cast<std::size_t>(PAIRS));

    std::mt19937 rng(41);
    std::uniform_int_distribution<long> delay(0, took.count());
    const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    int stopped_inside = 0;
    for (int round = 0; round < 30; ++round) {
        remove_outputs();
        int console_fd = -1;
        const pid_t pid = start_tool(scratch.path, args, {}, console_fd);
        close(console_fd);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
        kill(pid, signals[round % 3]);
        const int status = wait_status(pid);
        SCOPED_TRACE("round " + std::to_string(round) + ", status " + std::to_string(status));
        auto read_or_empty = [&](const char* name) {
            return fs::exists(scratch.path / name) ? read_file(scratch.path / name) : std::string();
        };
        const std::string results_now = read_or_empty("R.txt");
        const std::string csv_now = read_or_empty("C.csv");
        const std::string json_now = read_or_empty("J.jsonl");
        const std::size_t whole = items_of(results_now, std::string(126, '-') + "\n\n").size();
        ASSERT_EQ(results_now, first_items(entries, whole));
        ASSERT_EQ(json_now, first_items(records, whole));
        if (whole > 0 || !csv_now.empty()) {
            ASSERT_EQ(csv_now, CSV_COLUMNS + first_items(rows, whole));
        }
        stopped_inside += whole > 0 && whole < entries.size() ? 1 : 0;
    }
    EXPECT_GT(stopped_inside, 0);
}

// Another process holds a lock on one of the outputs past --lock-timeout: the run names that
// file and changes none. The CSV lock is met before the signals are read (its header is
// checked then); the others when the run appends.
TEST(LockedOutput, HeldPastTheTimeoutFailsTheRunAndChangesNothing) {
    const words args =
        with(run_with({"-c", "C.csv", "-j", "J.jsonl", "-p", "T.csv", "-g", "G.svg"}),
             {"--lock-timeout", "0.2"});
    for (const char* locked : {"R.txt", "C.csv", "J.jsonl"}) {
        SCOPED_TRACE(locked);
        scratch_dir scratch;
        write_folder(scratch.path);
        const std::vector<std::string> before = outputs_in(scratch.path);
        const int held = open((scratch.path / locked).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        const finished run = run_to_end(scratch.path, args);
        close(held);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(tail_line(run.console),
                  std::string("Results file ") + locked + " is locked by another process !!\n");
        EXPECT_EQ(outputs_in(scratch.path), before);
        EXPECT_TRUE(strays(scratch.path).empty());
    }
}

TEST(LockedOutput, TheTimeoutIsSecondsFromZeroToADay) {
    scratch_dir scratch;
    write_folder(scratch.path);
    for (const char* bad :
         {"", "-1", "+1", "1e1", ".5", "5.", "1.2.3", "86400.5", "86401", " 1", "inf", "one"}) {
        SCOPED_TRACE(std::string("'") + bad + "'");
        const finished run = run_to_end(scratch.path, with({"--lock-timeout", bad}, run_with({})));
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.console, BANNER + "Incorrect lock timeout specified.\n\n" + USAGE);
    }
    EXPECT_EQ(read_file(scratch.path / "R.txt"), EARLIER);
    EXPECT_EQ(run_to_end(scratch.path, with({"-w", "1"}, run_with({}))).status, 2); // long only
    for (const char* good : {"0", "2.5", "86400", "0.000"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(run_to_end(scratch.path, run_with({"-q", std::string("--lock-timeout=") + good}))
                      .status,
                  0);
    }
}

ino_t inode_of(const fs::path& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_ino;
}

bool locked_elsewhere(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool busy = flock(fd, LOCK_SH | LOCK_NB) != 0;
    if (!busy) {
        flock(fd, LOCK_UN);
    }
    close(fd);
    return busy;
}

// The run waits for the lock that another process holds, already holding the locks of the other
// outputs (they are taken in the order of their inode numbers, and the one held here comes
// last). Stopped there by a signal, it has appended and replaced nothing; let go, it completes
// with every output.
TEST(LockedOutput, ARunStoppedWhileWaitingLeavesNoPartOfItsOutputs) {
    const words args = run_with({"-c", "C.csv", "-j", "J.jsonl", "-p", "T.csv", "-g", "G.svg"});
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "let go");
        scratch_dir scratch;
        write_folder(scratch.path);
        const std::vector<std::string> before = outputs_in(scratch.path);
        std::vector<std::string> names = {"R.txt", "C.csv", "J.jsonl"};
        std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
            return inode_of(scratch.path / a) < inode_of(scratch.path / b);
        });
        const int held = open((scratch.path / names[2]).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        int console_fd = -1;
        const pid_t pid = start_tool(scratch.path, args, {}, console_fd);
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!(locked_elsewhere(scratch.path / names[0]) &&
                 locked_elsewhere(scratch.path / names[1])) &&
               std::chrono::steady_clock::now() < give_up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(outputs_in(scratch.path), before);
        if (stopped) {
            kill(pid, SIGTERM);
        } else {
            close(held);
        }
        close(console_fd);
        const int status = wait_status(pid);
        close(held);
        if (stopped) {
            EXPECT_EQ(status, 128 + SIGTERM);
            EXPECT_EQ(outputs_in(scratch.path), before);
        } else {
            EXPECT_EQ(status, 0);
            const std::vector<std::string> after = outputs_in(scratch.path);
            EXPECT_EQ(after[0], EARLIER + entry_of(args));
            EXPECT_EQ(after[1], OLD_ROWS + CSV_ROW);
            EXPECT_EQ(after[2].rfind(OLD_RECORD + "{\"tool\":", 0), 0u);
            EXPECT_EQ(after[3], TRACE);
        }
        EXPECT_TRUE(strays(scratch.path).empty());
    }
}

#ifdef LORVENK_FAILING_ALLOCATION
// Every allocation of a run with all five outputs made to fail in turn, alone and together with
// every later one: the run completes with every output as it is without the failure, or ends
// with status 1 and every file as it was. Never an abort, never a temporary file left.
TEST(OutOfMemory, EveryFailedAllocationCompletesTheRunOrChangesNothing) {
    const words args = run_with({"-c", "C.csv", "-j", "J.jsonl", "-p", "T.csv", "-g", "G.svg"});
    scratch_dir counted;
    const fs::path count_file = counted.path / "count";
    const fs::path whole_run = counted.path / "w";
    fs::create_directory(whole_run);
    write_folder(whole_run);
    const std::vector<std::string> before = outputs_in(whole_run);
    ASSERT_EQ(run_to_end(whole_run, args,
                         {RLIM_INFINITY,
                          -1,
                          {{"LD_PRELOAD", LORVENK_FAILING_ALLOCATION},
                           {"LORVENK_ALLOCATION_COUNT", count_file.string()}}})
                  .status,
              0);
    const std::vector<std::string> completed = outputs_in(whole_run);
    const long allocations = std::stol(read_file(count_file));
    ASSERT_GT(allocations, 10); // the count was taken

    int failed = 0;
    for (const char* from_then_on : {"0", "1"}) {
        for (long n = 1; n <= allocations + 1; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + (from_then_on[0] == '1' ? " on" : ""));
            scratch_dir scratch;
            write_folder(scratch.path);
            const finished run = run_to_end(scratch.path, args,
                                            {RLIM_INFINITY,
                                             -1,
                                             {{"LD_PRELOAD", LORVENK_FAILING_ALLOCATION},
                                              {"LORVENK_FAIL_ALLOCATION", std::to_string(n)},
                                              {"LORVENK_FAIL_FROM_THEN_ON", from_then_on}}});
            ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n" << run.console;
            if (run.status == 0) {
                EXPECT_EQ(outputs_in(scratch.path), completed);
            } else {
                ++failed;
                EXPECT_EQ(outputs_in(scratch.path), before);
                const std::string last = tail_line(run.console);
                EXPECT_EQ(last.substr(last.size() - 4), " !!\n") << last;
            }
            EXPECT_TRUE(strays(scratch.path).empty());
        }
    }
    EXPECT_GT(failed, 0);
}

// The same with the delay estimated, on one thread and on four (where the failed allocation
// may fall in any of the estimate's threads), each allocation failing alone and together with
// every later one: a failure in the estimate refuses the run with nothing changed, or the run
// completes with the bytes of a run without the failure.
TEST(OutOfMemory, EveryFailedAllocationOfAnEstimateCompletesTheRunOrChangesNothing) {
    const std::vector<short> ref = noise(8000 * 5, 8000, 11);
    std::vector<short> proc(ref.size(), 0);
    std::copy(ref.begin(), ref.end() - 37, proc.begin() + 37); // 37 samples late
    const auto write_pair = [&](const fs::path& dir) {
        write_pcm(dir / "a.raw", ref);
        write_pcm(dir / "b.raw", proc);
        write_file(dir / "R.txt", EARLIER);
        write_file(dir / "J.jsonl", OLD_RECORD);
    };
    const auto outputs = [](const fs::path& dir) {
        return std::vector<std::string>{read_file(dir / "R.txt"), read_file(dir / "J.jsonl")};
    };
    for (const char* threads : {"1", "4"}) {
        SCOPED_TRACE(std::string(threads) + " threads");
        const words args = run_with({"-d", "auto", "-j", "J.jsonl", "--threads", threads});
        scratch_dir counted;
        const fs::path count_file = counted.path / "count";
        const fs::path whole_run = counted.path / "w";
        fs::create_directory(whole_run);
        write_pair(whole_run);
        const std::vector<std::string> before = outputs(whole_run);
        const finished whole = run_to_end(whole_run, args,
                                          {RLIM_INFINITY,
                                           -1,
                                           {{"LD_PRELOAD", LORVENK_FAILING_ALLOCATION},
                                            {"LORVENK_ALLOCATION_COUNT", count_file.string()}}});
        ASSERT_EQ(whole.status, 0) << whole.console;
        ASSERT_NE(whole.console.find("Delay: +37 samples"), std::string::npos) << whole.console;
        const std::vector<std::string> completed = outputs(whole_run);
        const long allocations = std::stol(read_file(count_file));
        int failed = 0;
        for (const char* from_then_on : {"0", "1"}) {
            for (long n = 1; n <= allocations + 1; ++n) {
                SCOPED_TRACE("allocation " + std::to_string(n) +
                             (from_then_on[0] == '1' ? " on" : ""));
                scratch_dir scratch;
                write_pair(scratch.path);
                const finished run = run_to_end(scratch.path, args,
                                                {RLIM_INFINITY,
                                                 -1,
                                                 {{"LD_PRELOAD", LORVENK_FAILING_ALLOCATION},
                                                  {"LORVENK_FAIL_ALLOCATION", std::to_string(n)},
                                                  {"LORVENK_FAIL_FROM_THEN_ON", from_then_on}}});
                ASSERT_TRUE(run.status == 0 || run.status == 1) << run.status << "\n"
                                                                << run.console;
                if (run.status == 0) {
                    EXPECT_EQ(outputs(scratch.path), completed);
                } else {
                    ++failed;
                    EXPECT_EQ(outputs(scratch.path), before);
                    const std::string last = tail_line(run.console);
                    EXPECT_EQ(last.substr(last.size() - 4), " !!\n") << last;
                }
                EXPECT_TRUE(strays(scratch.path).empty());
            }
        }
        EXPECT_GT(failed, 0);
    }
}
#endif

} // namespace
