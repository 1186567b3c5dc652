// The index that pairs records by key, against an ordered map of the whole keys: the same
// record found for every key, and the same two records named where a key is held twice.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "across_runs/key_index.h"
#include "across_runs/pairing_key.h"

using namespace lorvenk::across_runs;

namespace {

// Records whose keys agree in many parts: few references, folders, channels and tag values,
// band tables of one or two bands that differ in an edge.
std::vector<recorded_run> varied_runs(std::mt19937& random, int count) {
    std::vector<recorded_run> runs;
    for (int i = 0; i < count; ++i) {
        recorded_run run{};
        run.source = "r.jsonl";
        run.line = i + 1;
        run.reference.append("ref").append(std::to_string(random() % 40)).append(".raw");
        run.processed.append("f").append(std::to_string(random() % 3));
        run.processed.append("/p").append(std::to_string(random() % 40)).append(".raw");
        run.channel = static_cast<int>(random() % 3);
        if (random() % 2 == 0) {
            run.tags.push_back({"codec", random() % 2 == 0 ? "" : "opus"});
        }
        const int bands = 1 + static_cast<int>(random() % 2);
        for (int b = 0; b < bands; ++b) {
            run.bands.push_back(
                recorded_band{b, 100.0 * b, 100.0 * (b + 1) + (random() % 2 == 0 ? 0.0 : 0.5), {}});
        }
        runs.push_back(run);
    }
    return runs;
}

} // namespace

TEST(KeyIndex, FindsAndRefusesAsAMapOfTheWholeKeys) {
    const pairing_key keys[] = {
        DEFAULT_KEY,
        pairing_key{true, true, false, false, {}},
        pairing_key{false, false, true, false, {"codec"}},
        pairing_key{true, false, false, true, {"codec", "rate"}},
    };
    std::mt19937 random(40);
    for (const pairing_key& key : keys) {
        for (const int count : {0, 1, 30, 3000}) {
            const std::vector<recorded_run> runs = varied_runs(random, count);
            std::map<std::string, std::size_t> map;
            std::size_t map_first = 0;
            std::size_t map_second = 0;
            bool map_unique = true;
            for (std::size_t i = 0; i < runs.size() && map_unique; ++i) {
                const auto [at, is_new] = map.try_emplace(key_bytes(runs[i], key), i);
                if (!is_new) {
                    map_unique = false;
                    map_first = at->second;
                    map_second = i;
                }
            }
            key_index index{};
            std::size_t first = 0;
            std::size_t second = 0;
            ASSERT_EQ(index_keys(index, runs, key, first, second), map_unique) << count;
            if (!map_unique) {
                EXPECT_EQ(first, map_first);
                EXPECT_EQ(second, map_second);
                continue;
            }
            // Every record finds itself; records of another draw find what the map finds.
            for (std::size_t i = 0; i < runs.size(); ++i) {
                EXPECT_EQ(find_key(index, key_bytes(runs[i], key)), i);
            }
            for (const recorded_run& other : varied_runs(random, 500)) {
                const auto at = map.find(key_bytes(other, key));
                EXPECT_EQ(find_key(index, key_bytes(other, key)),
                          at == map.end() ? NOT_INDEXED : at->second);
            }
        }
    }
}
