// Recorded runs on real signals: exact console bytes, results bytes and exit status.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

struct golden_case {
    std::string id;
    std::vector<std::string> args;
};

std::vector<golden_case> load_cases() {
    std::vector<golden_case> cases;
    for (const golden_run& run : golden_runs()) {
        golden_case c{
            run.id,
            {"-i", run.reference, "-o", run.processed, "-t", "results.txt", "-r", run.rate}};
        if (!run.flags.empty()) {
            c.args.push_back("-v");
            c.args.push_back(run.flags);
        }
        cases.push_back(c);
    }
    return cases;
}

void PrintTo(const golden_case& c, std::ostream* os) {
    *os << c.id;
}

class Golden : public ::testing::TestWithParam<golden_case> {};

void expect_golden_run(const golden_case& c) {
    scratch_dir dir;
    fs::create_directory_symlink(golden_dir() / "signals", dir.path / "signals");
    const tool_result r = run_tool(dir.path, c.args);
    const fs::path expected = golden_dir() / "expected";
    const std::string expected_results = read_file(expected / (c.id + ".results"));
    EXPECT_EQ(r.console, read_file(expected / (c.id + ".console")));
    EXPECT_EQ(read_file(dir.path / "results.txt"), expected_results);
    EXPECT_EQ(r.status, expected_results.empty() ? 1 : 0);
}

TEST_P(Golden, ConsoleResultsAndStatusAreExact) {
    expect_golden_run(GetParam());
}

// The portable transform path, forced, must print the same bytes as the fastest one.
TEST_P(Golden, PortablePathGivesTheSameBytes) {
    setenv("LORVENK_FORCE_PORTABLE", "1", 1);
    expect_golden_run(GetParam());
    unsetenv("LORVENK_FORCE_PORTABLE");
}

// Every thread count, from the environment and from the option (which the entry's first
// line repeats; the console does not echo it): the same bytes.
TEST_P(Golden, ThreadsGiveTheSameBytes) {
    const golden_case& c = GetParam();
    for (const char* threads : {"1", "2", "3", "8"}) {
        SCOPED_TRACE(threads);
        setenv("LORVENK_THREADS", threads, 1);
        expect_golden_run(c);
        unsetenv("LORVENK_THREADS");

        golden_case with_option = c;
        with_option.args.insert(with_option.args.end(), {"--threads", threads});
        scratch_dir dir;
        fs::create_directory_symlink(golden_dir() / "signals", dir.path / "signals");
        const tool_result r = run_tool(dir.path, with_option.args);
        const fs::path expected = golden_dir() / "expected";
        std::string expected_results = read_file(expected / (c.id + ".results"));
        if (!expected_results.empty()) {
            expected_results.insert(expected_results.find('\n'),
                                    std::string("--threads ") + threads + " ");
        }
        EXPECT_EQ(r.console, read_file(expected / (c.id + ".console")));
        EXPECT_EQ(read_file(dir.path / "results.txt"), expected_results);
        EXPECT_EQ(r.status, expected_results.empty() ? 1 : 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, Golden, ::testing::ValuesIn(load_cases()), [](const auto& info) {
    std::string name = info.param.id;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
});

} // namespace
