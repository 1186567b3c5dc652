#include "across_runs/run_groups.h"

#include <algorithm>
#include <map>
#include <utility>

namespace lorvenk::across_runs {

std::string folder_of(const std::string& path) {
    std::size_t end = path.size();
    while (end > 1 && path[end - 1] == '/') { // "a/" names the folder a
        --end;
    }
    const std::size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos) {
        return ".";
    }
    std::size_t folder_end = slash;
    while (folder_end > 0 && path[folder_end - 1] == '/') {
        --folder_end;
    }
    return folder_end == 0 ? "/" : path.substr(0, folder_end);
}

group_name group_of(const recorded_run& run, const grouping& by) {
    switch (by.kind) {
    case grouping_kind::everything:
        return group_name{true, "all"};
    case grouping_kind::tag: {
        const std::string* value = tag_value(run, by.tag);
        return value != nullptr ? group_name{true, *value} : group_name{false, std::string()};
    }
    case grouping_kind::processed_folder:
        return group_name{true, folder_of(run.processed)};
    }
    return group_name{false, std::string()};
}

namespace {

bool comes_before(const group_name& a, const group_name& b) {
    if (a.named != b.named) {
        return a.named;
    }
    return a.text < b.text;
}

// Keeps the runs with the band table most of them have in `group.runs`.
void split_by_band_table(run_group& group) {
    struct table_count {
        const recorded_run* first; // the earliest run with the table
        std::size_t count;
    };
    std::vector<table_count> tables; // as a rule one, seldom more than a few
    for (const recorded_run* run : group.runs) {
        auto at = std::find_if(tables.begin(), tables.end(), [&](const table_count& t) {
            return same_band_table(*t.first, *run);
        });
        if (at == tables.end()) {
            tables.push_back(table_count{run, 1});
        } else {
            ++at->count;
        }
    }
    const auto most = std::max_element(
        tables.begin(), tables.end(),
        [](const table_count& a, const table_count& b) { return a.count < b.count; });
    if (most == tables.end() || tables.size() == 1) {
        return;
    }
    const std::vector<const recorded_run*> all = std::move(group.runs);
    group.runs.clear();
    for (const recorded_run* run : all) {
        (same_band_table(*run, *most->first) ? group.runs : group.left_out).push_back(run);
    }
}

} // namespace

std::vector<run_group> group_runs(const std::vector<recorded_run>& runs, const grouping& by) {
    std::vector<run_group> groups;
    std::map<std::pair<bool, std::string>, std::size_t> index;
    for (const recorded_run& run : runs) {
        group_name name = group_of(run, by);
        const auto [at, is_new] = index.try_emplace({name.named, name.text}, groups.size());
        if (is_new) {
            groups.push_back(run_group{std::move(name), {}, {}});
        }
        groups[at->second].runs.push_back(&run);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const run_group& a, const run_group& b) {
        return comes_before(a.name, b.name);
    });
    for (run_group& group : groups) {
        split_by_band_table(group);
    }
    return groups;
}

} // namespace lorvenk::across_runs
