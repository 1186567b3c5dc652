// Texts that runs share: made in several threads at once, each text is kept once, keeps its
// bytes, and compares as its text does.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "across_runs/shared_text.h"

using namespace lorvenk::across_runs;

namespace {

// More texts than a thread keeps at hand, some alike in their first bytes, one with a NUL.
std::vector<std::string> texts() {
    std::vector<std::string> out = {
        "lorvenk",    "1.0.0", "bark",
        "runs.jsonl", "-",     "a/very/long/records/file/name/past/any/inline/room.jsonl"};
    for (int i = 0; i < 12; ++i) {
        std::string version = "v";
        version += std::to_string(i);
        out.push_back(version);
    }
    out.push_back(std::string("with\0nul", 8));
    return out;
}

TEST(SharedText, EachTextIsKeptOnceAcrossThreads) {
    const std::vector<std::string> all = texts();
    constexpr int THREADS = 8;
    constexpr int ROUNDS = 200;
    std::vector<std::vector<shared_text>> made(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int r = 0; r < ROUNDS; ++r) {
                for (std::size_t i = 0; i < all.size(); ++i) {
                    // Each thread in its own order, so that they meet on new texts at once.
                    made[t].emplace_back(all[(i + static_cast<std::size_t>(t)) % all.size()]);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (std::size_t i = 0; i < all.size(); ++i) {
        const shared_text here(all[i]);
        EXPECT_EQ(here.str(), all[i]);
        EXPECT_EQ(here.size(), all[i].size());
        for (int t = 0; t < THREADS; ++t) {
            for (int r = 0; r < ROUNDS; ++r) {
                const shared_text& there =
                    made[t][r * all.size() +
                            (i + all.size() - static_cast<std::size_t>(t)) % all.size()];
                EXPECT_EQ(&there.str(), &here.str()) << all[i];
            }
        }
        for (std::size_t j = 0; j < all.size(); ++j) {
            EXPECT_EQ(here == shared_text(all[j]), i == j) << all[i] << " " << all[j];
        }
    }
}

TEST(SharedText, EmptyAndComparisons) {
    const shared_text none;
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(none, shared_text(""));
    EXPECT_EQ(none, std::string());
    shared_text tool;
    tool = std::string("lorvenk");
    EXPECT_FALSE(tool.empty());
    EXPECT_EQ(tool, "lorvenk");
    EXPECT_EQ(tool, std::string("lorvenk"));
    EXPECT_FALSE(tool == "lorvenK");
    EXPECT_FALSE(tool == none);
    tool = "";
    EXPECT_EQ(tool, none);
}

} // namespace
