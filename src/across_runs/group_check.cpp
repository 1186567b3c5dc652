#include "across_runs/group_check.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "across_runs/student_t.h"

namespace lorvenk::across_runs {

band_mean_difference mean_difference_of(std::vector<double> differences) {
    // Summed in ascending order, so that the order of the records changes no digit.
    std::sort(differences.begin(), differences.end());
    band_mean_difference out{};
    out.n = static_cast<int>(differences.size());
    if (differences.empty()) {
        return out;
    }
    double sum = 0.0;
    for (const double d : differences) {
        sum += d;
    }
    out.mean_difference = sum / static_cast<double>(differences.size());
    out.has_mean = !std::isnan(out.mean_difference);
    if (std::isinf(out.mean_difference)) {
        out.has_interval = true;
        out.ci_low = out.mean_difference;
        out.ci_high = out.mean_difference;
        return out;
    }
    if (!out.has_mean || out.n < 2) {
        return out;
    }
    double squares = 0.0;
    for (const double d : differences) {
        squares += (d - out.mean_difference) * (d - out.mean_difference);
    }
    const double s = std::sqrt(squares / static_cast<double>(out.n - 1));
    const double half = student_t_quantile(0.975, out.n - 1) * s / std::sqrt(out.n);
    out.has_interval = true;
    out.ci_low = out.mean_difference - half;
    out.ci_high = out.mean_difference + half;
    return out;
}

namespace {

std::vector<band_mean_difference> band_means(const std::vector<const checked_pair*>& pairs,
                                             const check_rule& rule) {
    std::vector<band_mean_difference> out;
    if (pairs.empty()) {
        return out;
    }
    std::vector<double> differences;
    for (std::size_t b = 0; b < pair_band_count(*pairs.front()); ++b) {
        differences.clear();
        int one_sided = 0;
        for (const checked_pair* pair : pairs) {
            const band_deviation d = pair_band(*pair, b, rule);
            if (d.baseline.exists && d.now.exists) {
                differences.push_back(d.difference);
            } else if (d.baseline.exists != d.now.exists) {
                ++one_sided;
            }
        }
        const band_deviation first = pair_band(*pairs.front(), b, rule);
        band_mean_difference m = mean_difference_of(differences);
        m.band = first.band;
        m.low_hz = first.low_hz;
        m.high_hz = first.high_hz;
        m.figure = rule.figure;
        m.one_sided = one_sided;
        m.tolerance = first.tolerance;
        const double shown = m.has_mean ? std::round(m.mean_difference * 1e6) / 1e6 : 0.0;
        m.passed = m.has_mean && one_sided == 0 && std::fabs(shown) <= m.tolerance;
        out.push_back(m);
    }
    return out;
}

} // namespace

std::vector<group_difference> check_groups(const check_outcome& outcome, const grouping_list& by,
                                           const check_rule& rule) {
    std::vector<const recorded_run*> runs;
    // Each pair by its new record, which no other pair has: sorted for a binary search.
    std::vector<std::pair<const recorded_run*, const checked_pair*>> pair_of;
    runs.reserve(outcome.pairs.size());
    pair_of.reserve(outcome.pairs.size());
    for (const checked_pair& pair : outcome.pairs) {
        runs.push_back(pair.now);
        pair_of.emplace_back(pair.now, &pair);
    }
    std::sort(pair_of.begin(), pair_of.end(), [](const auto& a, const auto& b) {
        return std::less<const recorded_run*>()(a.first, b.first);
    });
    std::vector<group_difference> out;
    for (run_group& group : group_runs(runs, by)) {
        group_difference g{std::move(group), {}, {}};
        g.pairs.reserve(g.group.runs.size());
        for (const recorded_run* run : g.group.runs) {
            const auto at = std::lower_bound(
                pair_of.begin(), pair_of.end(), run, [](const auto& entry, const recorded_run* r) {
                    return std::less<const recorded_run*>()(entry.first, r);
                });
            g.pairs.push_back(at->second);
        }
        g.bands = band_means(g.pairs, rule);
        out.push_back(std::move(g));
    }
    return out;
}

int failed_bands(const std::vector<group_difference>& groups) {
    int failed = 0;
    for (const group_difference& g : groups) {
        for (const band_mean_difference& b : g.bands) {
            failed += b.passed ? 0 : 1;
        }
    }
    return failed;
}

} // namespace lorvenk::across_runs
