#include "across_runs/baseline_check.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

void append_bytes(std::string& out, const void* data, std::size_t size) {
    out.append(static_cast<const char*>(data), size);
}

// The key of a record as one string: its key fields, each with its length, and its band
// table.
std::string key_of(const recorded_run& run, const pairing_key& key) {
    std::string out;
    const auto field = [&out](const std::string* value) {
        const std::size_t size = value != nullptr ? value->size() + 1 : 0; // 0: no such tag
        append_bytes(out, &size, sizeof size);
        if (value != nullptr) {
            out += *value;
        }
    };
    if (key.by_tags) {
        for (const std::string& tag : key.tags) {
            field(tag_value(run, tag));
        }
    } else {
        field(&run.reference);
        field(&run.processed);
    }
    for (const recorded_band& band : run.bands) {
        append_bytes(out, &band.band, sizeof band.band);
        append_bytes(out, &band.low_hz, sizeof band.low_hz);
        append_bytes(out, &band.high_hz, sizeof band.high_hz);
    }
    return out;
}

// The baseline records of one key, in reading order, and the first of them not yet paired.
struct waiting_records {
    std::vector<std::size_t> records;
    std::size_t next = 0;
};

checked_pair compare_pair(const recorded_run& baseline, const recorded_run& now,
                          const check_rule& rule) {
    checked_pair pair{&baseline, &now, {}};
    const int f = static_cast<int>(rule.figure);
    for (std::size_t b = 0; b < now.bands.size(); ++b) {
        const recorded_band& was = baseline.bands[b];
        const recorded_band& is = now.bands[b];
        const double tolerance = tolerance_of(rule, is.band);
        double difference = 0.0;
        if (!within_tolerance(was.figure[f], is.figure[f], tolerance, difference)) {
            pair.beyond.push_back(band_deviation{is.band, is.low_hz, is.high_hz, was.figure[f],
                                                 is.figure[f], difference, tolerance});
        }
    }
    return pair;
}

} // namespace

bool within_tolerance(const recorded_figure& baseline, const recorded_figure& now, double tolerance,
                      double& difference) {
    difference = 0.0;
    if (!baseline.exists || !now.exists) {
        return baseline.exists == now.exists;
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
    std::unordered_map<std::string, waiting_records> unpaired; // baseline records by key
    unpaired.reserve(baseline.size());
    for (std::size_t i = 0; i < baseline.size(); ++i) {
        unpaired[key_of(baseline[i], rule.key)].records.push_back(i);
    }
    std::vector<bool> paired(baseline.size(), false);
    check_outcome out{{}, {}, {}, 0};
    for (const recorded_run& run : now) {
        const auto at = unpaired.find(key_of(run, rule.key));
        if (at == unpaired.end() || at->second.next == at->second.records.size()) {
            out.only_now.push_back(&run);
            continue;
        }
        const std::size_t i = at->second.records[at->second.next++];
        paired[i] = true;
        out.pairs.push_back(compare_pair(baseline[i], run, rule));
        out.bands_beyond += static_cast<int>(out.pairs.back().beyond.size());
    }
    for (std::size_t i = 0; i < baseline.size(); ++i) {
        if (!paired[i]) {
            out.only_baseline.push_back(&baseline[i]);
        }
    }
    return out;
}
