#include "across_runs/baseline_check.h"

#include <cmath>

#include "across_runs/key_index.h"
#include "across_runs/pairing_key.h"
#include "across_runs/records_input.h"

namespace lorvenk::across_runs {

namespace {

checked_pair compare_pair(const recorded_run& baseline, const recorded_run& now,
                          const check_rule& rule) {
    checked_pair pair{&baseline, &now, {}};
    for (std::size_t b = 0; b < now.bands.size(); ++b) {
        const band_deviation d = pair_band(pair, b, rule);
        if (!d.within) {
            pair.beyond.push_back(d);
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

std::size_t pair_band_count(const checked_pair& pair) {
    return pair.now->bands.size();
}

band_deviation pair_band(const checked_pair& pair, std::size_t b, const check_rule& rule) {
    const int f = static_cast<int>(rule.figure);
    const recorded_band& was = pair.baseline->bands[b];
    const recorded_band& is = pair.now->bands[b];
    const double tolerance = tolerance_of(rule, is.band);
    double difference = 0.0;
    const bool within = within_tolerance(was.figure[f], is.figure[f], tolerance, difference);
    return band_deviation{is.band,      is.low_hz,  is.high_hz, was.figure[f],
                          is.figure[f], difference, tolerance,  within};
}

double tolerance_of(const check_rule& rule, int band) {
    const std::size_t at = static_cast<std::size_t>(band);
    return at < rule.tolerance.size() ? rule.tolerance[at] : rule.tolerance.back();
}

check_outcome check_against_baseline(const std::vector<recorded_run>& baseline,
                                     const std::vector<recorded_run>& now, const check_rule& rule) {
    check_outcome out{{}, {}, {}, 0, false, ambiguous_key{nullptr, nullptr, std::string()}};
    key_index by_key{};     // the baseline records
    key_index now_by_key{}; // only to find a key held twice
    std::size_t first = 0;
    std::size_t second = 0;
    if (!index_keys(by_key, baseline, rule.key, first, second)) {
        out.ambiguity = ambiguity_of(baseline[first], baseline[second], rule.key);
        out.ambiguous = true;
        return out;
    }
    if (!index_keys(now_by_key, now, rule.key, first, second)) {
        out.ambiguity = ambiguity_of(now[first], now[second], rule.key);
        out.ambiguous = true;
        return out;
    }
    now_by_key = key_index{};
    std::vector<bool> paired(baseline.size(), false);
    out.pairs.reserve(now.size());
    std::string bytes;
    for (const recorded_run& run : now) {
        bytes.clear();
        append_key_bytes(bytes, run, rule.key);
        const std::size_t at = find_key(by_key, bytes);
        if (at == NOT_INDEXED) {
            out.only_now.push_back(&run);
            continue;
        }
        paired[at] = true;
        out.pairs.push_back(compare_pair(baseline[at], run, rule));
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
