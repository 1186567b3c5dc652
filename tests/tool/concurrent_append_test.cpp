// Many runs appending to one results file at the same moment leave every entry whole.

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int RUNS = 32;

// Run i measures its own pair at 48000 Hz, so that every entry is different. The rate is
// repeated until the entry's command line alone outgrows a stream buffer, so that an entry
// written in pieces could be torn.
std::vector<std::string> run_args(int i, const std::string& results) {
    const std::string n = std::to_string(i);
    std::vector<std::string> args{"-i",   "ref" + n + ".raw", "-o", "proc" + n + ".raw", "-t",
                                  results};
    for (int repeat = 0; repeat < 1000; ++repeat) {
        args.push_back("-r");
        args.push_back("48000");
    }
    return args;
}

// Starts every run, holds them all at a closed gate, then opens it at once.
std::vector<int> run_all_at_once(const fs::path& dir,
                                 const std::vector<std::vector<std::string>>& runs) {
    int gate[2];
    if (pipe(gate) != 0) {
        return {};
    }
    std::vector<pid_t> children;
    for (const std::vector<std::string>& args : runs) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(gate[1]);
            char byte;
            while (read(gate[0], &byte, 1) > 0) {
            }
            const int quiet = open("/dev/null", O_WRONLY);
            if (chdir(dir.c_str()) != 0 || quiet < 0 || dup2(quiet, 1) < 0) {
                _exit(127);
            }
            exec_tool(args);
        }
        children.push_back(pid);
    }
    close(gate[0]);
    close(gate[1]); // every child sees the end of the pipe together
    std::vector<int> statuses;
    for (const pid_t pid : children) {
        int wstatus = 0;
        waitpid(pid, &wstatus, 0);
        statuses.push_back(WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus));
    }
    return statuses;
}

// Cuts a results file into entries at the separator that ends each one.
std::vector<std::string> entries_of(const std::string& results) {
    const std::string separator = "\n" + std::string(126, '-') + "\n\n";
    std::vector<std::string> entries;
    std::size_t start = 0;
    for (std::size_t end = results.find(separator); end != std::string::npos;
         end = results.find(separator, start)) {
        entries.push_back(results.substr(start, end + separator.size() - start));
        start = end + separator.size();
    }
    if (start != results.size()) {
        entries.push_back(results.substr(start)); // a torn tail
    }
    return entries;
}

TEST(ConcurrentAppend, ThirtyTwoRunsAtOnceLeaveThirtyTwoWholeEntries) {
    scratch_dir dir;
    std::vector<std::vector<std::string>> shared_runs;
    std::vector<std::string> expected;
    for (int i = 0; i < RUNS; ++i) {
        const std::string n = std::to_string(i);
        write_pcm(dir.path / ("ref" + n + ".raw"), noise(960 * 20, 20000, 2 * i + 1));
        write_pcm(dir.path / ("proc" + n + ".raw"), noise(960 * 20, 20000, 2 * i + 2));
        // The entry the run gives on its own, with the shared file's name in its command line.
        const fs::path alone = dir.path / ("alone" + n);
        fs::create_directory(alone);
        fs::create_symlink(dir.path / ("ref" + n + ".raw"), alone / ("ref" + n + ".raw"));
        fs::create_symlink(dir.path / ("proc" + n + ".raw"), alone / ("proc" + n + ".raw"));
        ASSERT_EQ(run_tool(alone, run_args(i, "shared.txt")).status, 0);
        expected.push_back(read_file(alone / "shared.txt"));
        ASSERT_GT(expected.back().size(), 8192u);
        shared_runs.push_back(run_args(i, "shared.txt"));
    }

    const std::vector<int> statuses = run_all_at_once(dir.path, shared_runs);
    EXPECT_EQ(statuses, std::vector<int>(RUNS, 0));

    std::vector<std::string> found = entries_of(read_file(dir.path / "shared.txt"));
    ASSERT_EQ(found.size(), static_cast<std::size_t>(RUNS)) << "entries torn apart or lost";
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    int whole = 0; // counted, not compared whole: a torn entry would print pages
    for (int i = 0; i < RUNS; ++i) {
        whole += found[i] == expected[i] ? 1 : 0;
    }
    EXPECT_EQ(whole, RUNS);
}

} // namespace
