#include "across_runs/run_groups.h"

#include <algorithm>
#include <map>
#include <utility>

#include "outputs/append_format.h"

using namespace lorvenk::outputs;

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

std::string file_name_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

group_name part_of(const recorded_run& run, const grouping& by) {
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

bool comes_before(const group_name& a, const group_name& b) {
    if (a.named != b.named) {
        return a.named;
    }
    return a.text < b.text;
}

std::string rate_text(double fs) {
    std::string out;
    append_format(out, "%.9g", fs / 1000.0);
    return out;
}

// One band table among a group's runs: its runs and the rates they were measured at.
struct table_part {
    std::vector<const recorded_run*> runs;
    std::vector<double> rates; // ascending, each once; 0 for runs that name no rate
};

std::string table_part_name(const table_part& part) {
    const recorded_run& first = *part.runs.front();
    std::string out;
    if (!first.band_preset.empty()) {
        out = first.band_preset;
    } else if (first.bands.empty()) {
        out = "no bands";
    } else {
        append_format(out, "bands up to %.9g Hz", first.bands.back().high_hz);
    }
    std::string rates;
    for (const double fs : part.rates) {
        if (fs > 0.0) {
            rates += rates.empty() ? "" : "/";
            rates += rate_text(fs);
        }
    }
    if (!rates.empty()) {
        out += " at " + rates + " kHz";
    }
    append_format(out, " (%zu %s)", first.bands.size(), first.bands.size() == 1 ? "band" : "bands");
    return out;
}

std::vector<table_part> table_parts(const std::vector<const recorded_run*>& runs) {
    std::vector<table_part> parts; // as a rule one, seldom more than a few
    for (const recorded_run* run : runs) {
        auto at = std::find_if(parts.begin(), parts.end(), [&](const table_part& p) {
            return same_band_table(*p.runs.front(), *run);
        });
        if (at == parts.end()) {
            parts.push_back(table_part{{}, {}});
            at = parts.end() - 1;
        }
        at->runs.push_back(run);
        const auto place = std::lower_bound(at->rates.begin(), at->rates.end(), run->fs);
        if (place == at->rates.end() || *place != run->fs) {
            at->rates.insert(place, run->fs);
        }
    }
    std::stable_sort(parts.begin(), parts.end(), [](const table_part& a, const table_part& b) {
        return a.rates.front() < b.rates.front();
    });
    return parts;
}

// Splits the --by values' group into one group per band table.
void add_split(std::vector<run_group>& out, const group_name& name,
               const std::vector<const recorded_run*>& runs) {
    const std::vector<table_part> parts = table_parts(runs);
    std::vector<std::string> names;
    for (const table_part& part : parts) {
        std::string table = table_part_name(part);
        const std::string plain = table;
        for (int n = 2; std::find(names.begin(), names.end(), table) != names.end(); ++n) {
            table = plain + " #" + std::to_string(n); // tables alike in name, not in edges
        }
        names.push_back(table);
    }
    for (std::size_t p = 0; p < parts.size(); ++p) {
        if (parts.size() == 1) {
            out.push_back(run_group{name, names[p], false, parts[p].runs});
            continue;
        }
        const std::string text =
            (name.named ? name.text : std::string("-")) + NAME_JOINER + names[p];
        out.push_back(run_group{group_name{true, text}, names[p], true, parts[p].runs});
    }
}

} // namespace

group_name group_of(const recorded_run& run, const grouping_list& by) {
    if (by.empty()) {
        return group_name{true, "all"};
    }
    if (by.size() == 1) {
        return part_of(run, by[0]);
    }
    group_name out{false, std::string()};
    for (std::size_t i = 0; i < by.size(); ++i) {
        const group_name part = part_of(run, by[i]);
        out.text += i == 0 ? "" : NAME_JOINER;
        out.text += part.named ? part.text : std::string("-");
        out.named = out.named || part.named;
    }
    if (!out.named) {
        out.text.clear();
    }
    return out;
}

std::string band_table_name(const recorded_run& run) {
    return table_part_name(table_part{{&run}, {run.fs}});
}

std::vector<run_group> group_runs(const std::vector<const recorded_run*>& runs,
                                  const grouping_list& by) {
    struct by_values {
        group_name name;
        std::vector<const recorded_run*> runs;
    };
    std::vector<by_values> groups;
    std::map<std::pair<bool, std::string>, std::size_t> index;
    for (const recorded_run* run : runs) {
        group_name name = group_of(*run, by);
        const auto [at, is_new] = index.try_emplace({name.named, name.text}, groups.size());
        if (is_new) {
            groups.push_back(by_values{std::move(name), {}});
        }
        groups[at->second].runs.push_back(run);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const by_values& a, const by_values& b) {
        return comes_before(a.name, b.name);
    });
    std::vector<run_group> out;
    for (const by_values& group : groups) {
        add_split(out, group.name, group.runs);
    }
    return out;
}

std::vector<run_group> group_runs(const std::vector<recorded_run>& runs, const grouping_list& by) {
    std::vector<const recorded_run*> all;
    all.reserve(runs.size());
    for (const recorded_run& run : runs) {
        all.push_back(&run);
    }
    return group_runs(all, by);
}

} // namespace lorvenk::across_runs
