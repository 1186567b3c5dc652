// The files of a run appended as one set: every text or none, a header that starts an empty
// file and must start any other, and locks held elsewhere waited for a bounded time.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "outputs/output_set.h"
#include "tool_run.h"

using namespace lorvenk::outputs;

namespace {

const std::string HEADER = "a,b\n";
const std::string ENTRY = "entry\n";
const std::string ROWS = "1,2\n";

struct set_files {
    scratch_dir dir;
    int results = -1;
    int csv = -1;
    set_files(const std::string& results_text, const std::string& csv_text) {
        write_file(dir.path / "r.txt", results_text);
        write_file(dir.path / "r.csv", csv_text);
        results = open((dir.path / "r.txt").c_str(), O_WRONLY | O_APPEND);
        // Opened for writing only, as the tool opens it: the header is read back all the same.
        csv = open((dir.path / "r.csv").c_str(), O_WRONLY | O_APPEND);
    }
    ~set_files() {
        close(results);
        close(csv);
    }
    output_set set_of(int third_fd = -1) const {
        output_set set{};
        add_appended_output(set, results, &ENTRY);
        add_appended_output(set, csv, &ROWS, &HEADER);
        if (third_fd >= 0) {
            add_appended_output(set, third_fd, &ENTRY);
        }
        return set;
    }
};

set_result lock_and_append(output_set& set) {
    set_result r = lock_output_set(set, 1.0);
    if (r.status == set_status::done) {
        r = append_output_set(set);
    }
    release_output_set(set);
    return r;
}

TEST(OutputSet, AppendsEveryTextOrNone) {
    struct set_case {
        const char* name;
        std::string csv_before;
        bool full_third; // a third output that no byte can be written to
        set_status status;
        int index;
        std::string results_after;
        std::string csv_after;
    };
    const set_case cases[] = {
        {"empty csv gets its header", "", false, set_status::done, -1, "old\n" + ENTRY,
         HEADER + ROWS},
        {"header kept, not repeated", HEADER, false, set_status::done, -1, "old\n" + ENTRY,
         HEADER + ROWS},
        {"other header refused", "a,b,c\n", false, set_status::other_header, 1, "old\n", "a,b,c\n"},
        {"header cut short refused", "a,", false, set_status::other_header, 1, "old\n", "a,"},
        {"a failed write takes every append back", HEADER, true, set_status::write_failed, 2,
         "old\n", HEADER},
    };
    for (const set_case& c : cases) {
        SCOPED_TRACE(c.name);
        set_files files("old\n", c.csv_before);
        const int full = c.full_third ? open("/dev/full", O_WRONLY) : -1;
        if (c.full_third && full < 0) {
            continue; // no /dev/full here
        }
        output_set set = files.set_of(full);
        const set_result r = lock_and_append(set);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.index, c.index);
        EXPECT_EQ(read_file(files.dir.path / "r.txt"), c.results_after);
        EXPECT_EQ(read_file(files.dir.path / "r.csv"), c.csv_after);
        if (full >= 0) {
            close(full);
        }
    }
}

TEST(OutputSet, ALockHeldElsewhereIsWaitedForOnlyUntilTheTimeout) {
    set_files files("old\n", HEADER);
    const int other = open((files.dir.path / "r.csv").c_str(), O_RDONLY);
    ASSERT_EQ(flock(other, LOCK_EX), 0);
    output_set set = files.set_of();
    const set_result r = lock_output_set(set, 0.05);
    EXPECT_EQ(r.status, set_status::locked_elsewhere);
    EXPECT_EQ(r.index, 1);
    release_output_set(set);
    EXPECT_EQ(check_header_now(files.csv, HEADER, 0.0), set_status::locked_elsewhere);

    // Once the lock is let go, the set goes in; the results lock was not kept meanwhile.
    ASSERT_EQ(flock(other, LOCK_UN), 0);
    EXPECT_EQ(check_header_now(files.csv, HEADER, 0.0), set_status::done);
    EXPECT_EQ(check_header_now(files.csv, "x\n", 0.0), set_status::other_header);
    const int results_elsewhere = open((files.dir.path / "r.txt").c_str(), O_RDONLY);
    EXPECT_EQ(flock(results_elsewhere, LOCK_EX | LOCK_NB), 0);
    flock(results_elsewhere, LOCK_UN);
    close(results_elsewhere);
    EXPECT_EQ(lock_and_append(set).status, set_status::done);
    EXPECT_EQ(read_file(files.dir.path / "r.csv"), HEADER + ROWS);
    close(other);
}

} // namespace
