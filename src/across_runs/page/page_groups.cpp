#include "across_runs/page/page_groups.h"

#include <algorithm>
#include <cmath>

namespace lorvenk::across_runs {

band_tables tables_of(const std::vector<recorded_run>& runs) {
    band_tables t{{}, {}};
    for (const recorded_run& run : runs) {
        std::size_t i = 0;
        while (i < t.tables.size() && !same_band_table(*t.tables[i], run)) {
            ++i;
        }
        if (i == t.tables.size()) {
            t.tables.push_back(&run);
        }
        t.of_run.push_back(i);
    }
    return t;
}

std::vector<band_difference> differences_of(const run_group& group, const group_difference* checked,
                                            const check_rule& rule) {
    std::vector<band_difference> out;
    if (group.runs.empty()) {
        return out;
    }
    const std::vector<recorded_band>& table = group.runs.front()->bands;
    for (std::size_t b = 0; b < table.size(); ++b) {
        band_difference d{};
        if (checked != nullptr && b < checked->bands.size()) {
            d.mean = checked->bands[b];
        } else {
            d.mean.band = table[b].band;
            d.mean.low_hz = table[b].low_hz;
            d.mean.high_hz = table[b].high_hz;
            d.mean.figure = rule.figure;
            d.mean.tolerance = tolerance_of(rule, table[b].band);
            d.mean.passed = true;
        }
        if (checked != nullptr) {
            d.pairs = static_cast<int>(checked->pairs.size());
            for (const checked_pair* pair : checked->pairs) {
                const band_deviation deviation = pair_band(*pair, b, rule);
                d.pairs_beyond += deviation.within ? 0 : 1;
                if (deviation.baseline.exists && deviation.now.exists &&
                    std::isfinite(deviation.difference)) {
                    d.min = d.finite == 0 ? deviation.difference
                                          : std::min(d.min, deviation.difference);
                    d.max = d.finite == 0 ? deviation.difference
                                          : std::max(d.max, deviation.difference);
                    ++d.finite;
                }
            }
        }
        d.beyond = checked != nullptr && !d.mean.passed;
        out.push_back(d);
    }
    return out;
}

std::vector<const group_difference*>
checks_of_groups(const std::vector<const run_group*>& groups,
                 const std::vector<group_difference>& checked) {
    std::vector<const group_difference*> out;
    for (const run_group* group : groups) {
        // By their runs: a group whose other band tables have no pair is not split among the
        // pairs, so its name there may lack its table's.
        const auto at =
            std::find_if(checked.begin(), checked.end(), [&](const group_difference& c) {
                return !c.pairs.empty() && std::find(group->runs.begin(), group->runs.end(),
                                                     c.pairs.front()->now) != group->runs.end();
            });
        out.push_back(at == checked.end() ? nullptr : &*at);
    }
    return out;
}

} // namespace lorvenk::across_runs
