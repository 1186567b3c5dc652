#pragma once

#include <string>
#include <vector>

#include "across_runs/baseline_check.h"

namespace lorvenk::across_runs {

// What a check must have compared to pass at all: a check that paired nothing, or paired
// runs whose bands changed, has shown nothing within the tolerance.

// The first tag of the key that no record of either side has (a misspelt name pairs every
// record by nothing), or nullptr.
const std::string* tag_no_record_has(const pairing_key& key,
                                     const std::vector<recorded_run>& baseline,
                                     const std::vector<recorded_run>& now);

// The bands of every pair, compared.
std::size_t bands_compared(const check_outcome& outcome);

// A run on both sides, by its key, but with other bands: it lost or gained a band.
struct changed_bands {
    const recorded_run* baseline;
    const recorded_run* now;
};

// Every new record left unpaired whose key, the bands aside, is that of a baseline record
// left unpaired, the first such baseline record for each; in the order of the new records.
std::vector<changed_bands> runs_with_changed_bands(const check_outcome& outcome,
                                                   const pairing_key& key);

// The lines that tell of them, for the console: "Bands changed: KEY, baseline bands ..., now
// bands ...".
std::string format_coverage_lines(const std::vector<changed_bands>& changed,
                                  const pairing_key& key);

} // namespace lorvenk::across_runs
