#include "across_runs/page/page_groups.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "outputs/append_format.h"

namespace {

// The regularised incomplete beta function I_x(a, b), by its continued fraction.
double incomplete_beta(double a, double b, double x) {
    if (x <= 0.0 || x >= 1.0) {
        return x <= 0.0 ? 0.0 : 1.0;
    }
    const double front = std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) +
                                  a * std::log(x) + b * std::log(1.0 - x));
    if (x > (a + 1.0) / (a + b + 2.0)) {
        return 1.0 - incomplete_beta(b, a, 1.0 - x);
    }
    constexpr double TINY = 1e-300;
    double c = 1.0;
    double d = 1.0 - (a + b) * x / (a + 1.0);
    d = std::fabs(d) < TINY ? TINY : d;
    d = 1.0 / d;
    double f = d;
    for (int m = 1; m <= 300; ++m) {
        for (int step = 0; step < 2; ++step) {
            const double num =
                step == 0 ? m * (b - m) * x / ((a + 2.0 * m - 1.0) * (a + 2.0 * m))
                          : -(a + m) * (a + b + m) * x / ((a + 2.0 * m) * (a + 2.0 * m + 1.0));
            d = 1.0 + num * d;
            d = std::fabs(d) < TINY ? TINY : d;
            c = 1.0 + num / c;
            c = std::fabs(c) < TINY ? TINY : c;
            d = 1.0 / d;
            f *= c * d;
        }
        if (std::fabs(c * d - 1.0) < 1e-15) {
            break;
        }
    }
    return front * f / a;
}

// The t with P(|T| <= t) = 0.95 for `df` degrees of freedom, by bisection on the CDF.
double t_quantile_95(int df) {
    const double v = df;
    double lo = 0.0;
    double hi = 1000.0;
    for (int i = 0; i < 200; ++i) {
        const double t = (lo + hi) / 2.0;
        const double tail = incomplete_beta(v / 2.0, 0.5, v / (v + t * t)); // P(|T| > t)
        (tail > 0.05 ? lo : hi) = t;
    }
    return (lo + hi) / 2.0;
}

std::string edge_text(double hz) {
    std::string out;
    append_format(out, "%.9g", hz);
    return out;
}

} // namespace

std::string band_table_name(const recorded_run& run) {
    std::string out;
    append_format(out, "%zu %s", run.bands.size(), run.bands.size() == 1 ? "band" : "bands");
    if (!run.bands.empty()) {
        out += ", " + edge_text(run.bands.front().low_hz) + "-" +
               edge_text(run.bands.back().high_hz) + " Hz";
    }
    return out;
}

std::vector<run_group> split_by_band_table(const std::vector<run_group>& groups) {
    std::vector<run_group> out;
    for (const run_group& group : groups) {
        // The runs of the group's own table, then the others, each in reading order.
        std::vector<const recorded_run*> all = group.runs;
        all.insert(all.end(), group.left_out.begin(), group.left_out.end());
        std::vector<run_group> parts;
        for (const recorded_run* run : all) {
            auto at = std::find_if(parts.begin(), parts.end(), [&](const run_group& p) {
                return same_band_table(*p.runs.front(), *run);
            });
            if (at == parts.end()) {
                parts.push_back(run_group{group.name, {run}, {}});
            } else {
                at->runs.push_back(run);
            }
        }
        for (run_group& part : parts) {
            if (parts.size() > 1) {
                part.name.text = (part.name.named ? part.name.text : std::string("-")) +
                                 " \xC2\xB7 " + band_table_name(*part.runs.front());
                part.name.named = true;
            }
            out.push_back(std::move(part));
        }
    }
    return out;
}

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

std::vector<band_difference> group_differences(const run_group& group, const check_outcome& outcome,
                                               const check_rule& rule) {
    std::vector<band_difference> out;
    if (group.runs.empty()) {
        return out;
    }
    std::map<const recorded_run*, const checked_pair*> pair_of;
    for (const checked_pair& pair : outcome.pairs) {
        pair_of[pair.now] = &pair;
    }
    const int f = static_cast<int>(rule.figure);
    const std::vector<recorded_band>& table = group.runs.front()->bands;
    for (std::size_t b = 0; b < table.size(); ++b) {
        band_difference d{table[b].band,
                          table[b].low_hz,
                          table[b].high_hz,
                          0,
                          0.0,
                          0.0,
                          0.0,
                          0.0,
                          0.0,
                          tolerance_of(rule, table[b].band),
                          0,
                          false};
        std::vector<double> values;
        bool infinite = false;
        for (const recorded_run* run : group.runs) {
            const auto at = pair_of.find(run);
            if (at == pair_of.end()) {
                continue;
            }
            const recorded_figure& was = at->second->baseline->bands[b].figure[f];
            const recorded_figure& now = run->bands[b].figure[f];
            double difference = 0.0;
            if (!within_tolerance(was, now, d.tolerance, difference)) {
                ++d.pairs_beyond;
            }
            if (was.exists && now.exists) {
                if (std::isfinite(difference)) {
                    values.push_back(difference);
                } else {
                    infinite = infinite || !(std::isinf(was.value) && was.value == now.value);
                }
            }
        }
        d.n = static_cast<int>(values.size());
        if (d.n > 0) {
            double sum = 0.0;
            d.min = values.front();
            d.max = values.front();
            for (const double v : values) {
                sum += v;
                d.min = std::min(d.min, v);
                d.max = std::max(d.max, v);
            }
            d.mean = sum / d.n;
            d.ci_low = d.mean;
            d.ci_high = d.mean;
            if (d.n > 1) {
                double squares = 0.0;
                for (const double v : values) {
                    squares += (v - d.mean) * (v - d.mean);
                }
                const double half =
                    t_quantile_95(d.n - 1) * std::sqrt(squares / (d.n - 1)) / std::sqrt(d.n);
                d.ci_low = d.mean - half;
                d.ci_high = d.mean + half;
            }
        }
        d.beyond = infinite || (d.n > 0 && std::fabs(d.mean) > d.tolerance);
        out.push_back(d);
    }
    return out;
}
