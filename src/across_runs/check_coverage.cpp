#include "across_runs/check_coverage.h"

#include <map>

#include "across_runs/check_output.h"
#include "across_runs/pairing_key.h"
#include "across_runs/records_input.h"
#include "outputs/append_format.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

std::string band_list(const recorded_run& run) {
    std::string out;
    for (const recorded_band& b : run.bands) {
        append_format(out, out.empty() ? "%.9g-%.9g" : " %.9g-%.9g", b.low_hz, b.high_hz);
    }
    return out.empty() ? "no bands" : "bands " + out + " Hz";
}

} // namespace

const std::string* tag_no_record_has(const pairing_key& key,
                                     const std::vector<recorded_run>& baseline,
                                     const std::vector<recorded_run>& now) {
    for (const std::string& tag : key.tags) {
        bool held = false;
        for (const std::vector<recorded_run>* side : {&baseline, &now}) {
            for (const recorded_run& run : *side) {
                held = held || tag_value(run, tag) != nullptr;
            }
        }
        if (!held) {
            return &tag;
        }
    }
    return nullptr;
}

std::size_t bands_compared(const check_outcome& outcome) {
    std::size_t bands = 0;
    for (const checked_pair& pair : outcome.pairs) {
        bands += pair.now->bands.size();
    }
    return bands;
}

std::vector<changed_bands> runs_with_changed_bands(const check_outcome& outcome,
                                                   const pairing_key& key) {
    std::map<std::string, const recorded_run*> baseline_by_key;
    for (const recorded_run* run : outcome.only_baseline) {
        baseline_by_key.emplace(exact_key_text(*run, key), run);
    }
    std::vector<changed_bands> changed;
    for (const recorded_run* run : outcome.only_now) {
        const auto at = baseline_by_key.find(exact_key_text(*run, key));
        if (at != baseline_by_key.end()) {
            changed.push_back({at->second, run});
        }
    }
    return changed;
}

std::string format_coverage_lines(const std::vector<changed_bands>& changed,
                                  const pairing_key& key) {
    std::string out;
    for (const changed_bands& c : changed) {
        out += "Bands changed: " + shown_text(key_text(*c.now, key)) + ", baseline " +
               band_list(*c.baseline) + ", now " + band_list(*c.now) + "\n";
    }
    return out;
}

} // namespace lorvenk::across_runs
