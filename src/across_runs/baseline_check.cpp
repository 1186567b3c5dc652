#include "across_runs/baseline_check.h"

#include <cmath>
#include <map>

#include "across_runs/pairing_key.h"
#include "across_runs/records_input.h"

namespace lorvenk::across_runs {

namespace {

checked_pair compare_pair(const recorded_run& baseline, const recorded_run& now,
                          const check_rule& rule) {
    checked_pair pair{&baseline, &now, {}, {}};
    const int f = static_cast<int>(rule.figure);
    for (std::size_t b = 0; b < now.bands.size(); ++b) {
        const recorded_band& was = baseline.bands[b];
        const recorded_band& is = now.bands[b];
        const double tolerance = tolerance_of(rule, is.band);
        double difference = 0.0;
        const bool within = within_tolerance(was.figure[f], is.figure[f], tolerance, difference);
        pair.bands.push_back(band_deviation{is.band, is.low_hz, is.high_hz, was.figure[f],
                                            is.figure[f], difference, tolerance, within});
        if (!within) {
            pair.beyond.push_back(pair.bands.back());
        }
    }
    return pair;
}

ambiguous_key ambiguity_of(const recorded_run& first, const recorded_run& second,
                           const pairing_key& key) {
    const std::string parts = parts_telling_apart(first, second, key);
    const std::string shown_key = exact_key_text(first, key);
    std::string message = "Ambiguous key \"" + shown_text(shown_key) +
                          "\" (with the same bands): " + record_place(first) + " and " +
                          record_place(second) +
                          " both have it, so the records cannot be paired by it. ";
    if (parts.empty()) {
        message += "No --key part tells them apart: is the same run recorded twice?";
    } else {
        message += "--key parts that tell them apart: " + parts + ".";
    }
    return ambiguous_key{&first, &second, message + "\n"};
}

// The records of one side by key; false, with `ambiguity` set, at the first key held twice.
bool index_by_key(const std::vector<recorded_run>& runs, const pairing_key& key,
                  std::map<std::string, std::size_t>& index, ambiguous_key& ambiguity) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto [at, is_new] = index.try_emplace(key_bytes(runs[i], key), i);
        if (!is_new) {
            ambiguity = ambiguity_of(runs[at->second], runs[i], key);
            return false;
        }
    }
    return true;
}

} // namespace

bool within_tolerance(const recorded_figure& baseline, const recorded_figure& now, double tolerance,
                      double& difference) {
    difference = 0.0;
    if (!baseline.exists || !now.exists) {
        return baseline.exists == now.exists;
    }
    if (std::isinf(baseline.value) || std::isinf(now.value)) {
        difference = baseline.value == now.value ? 0.0 : now.value - baseline.value;
        return difference == 0.0;
    }
    difference = std::round((now.value - baseline.value) * 1e6) / 1e6;
    return std::fabs(difference) <= tolerance;
}

double tolerance_of(const check_rule& rule, int band) {
    const std::size_t at = static_cast<std::size_t>(band);
    return at < rule.tolerance.size() ? rule.tolerance[at] : rule.tolerance.back();
}

check_outcome check_against_baseline(const std::vector<recorded_run>& baseline,
                                     const std::vector<recorded_run>& now, const check_rule& rule) {
    check_outcome out{{}, {}, {}, 0, false, ambiguous_key{nullptr, nullptr, std::string()}};
    std::map<std::string, std::size_t> by_key;     // the baseline records
    std::map<std::string, std::size_t> now_by_key; // only to find a key held twice
    if (!index_by_key(baseline, rule.key, by_key, out.ambiguity) ||
        !index_by_key(now, rule.key, now_by_key, out.ambiguity)) {
        out.ambiguous = true;
        return out;
    }
    std::vector<bool> paired(baseline.size(), false);
    for (const recorded_run& run : now) {
        const auto at = by_key.find(key_bytes(run, rule.key));
        if (at == by_key.end()) {
            out.only_now.push_back(&run);
            continue;
        }
        paired[at->second] = true;
        out.pairs.push_back(compare_pair(baseline[at->second], run, rule));
        out.bands_beyond += static_cast<int>(out.pairs.back().beyond.size());
    }
    for (std::size_t i = 0; i < baseline.size(); ++i) {
        if (!paired[i]) {
            out.only_baseline.push_back(&baseline[i]);
        }
    }
    return out;
}

} // namespace lorvenk::across_runs
