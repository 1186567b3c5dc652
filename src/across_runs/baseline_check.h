#pragma once

#include <string>
#include <vector>

#include "across_runs/recorded_run.h"

namespace lorvenk::across_runs {

// What pairs a record with its baseline record, besides the band table.
struct pairing_key {
    bool by_tags;                  // false: the reference and processed file names
    std::vector<std::string> tags; // the tags whose values pair the records
};

// How the check compares a pair's bands.
struct check_rule {
    pairing_key key;
    band_figure figure;
    // The largest difference allowed, per band from band 0; the bands after the last are held
    // to the last. Never empty.
    std::vector<double> tolerance;
};

// One band of a pair whose figure moved beyond its tolerance, or exists on one side only.
struct band_deviation {
    int band;
    double low_hz;
    double high_hz;
    recorded_figure baseline;
    recorded_figure now;
    double difference; // now - baseline, rounded to the 6 decimals it is shown with
    double tolerance;
};

struct checked_pair {
    const recorded_run* baseline;
    const recorded_run* now;
    std::vector<band_deviation> beyond; // in band order
};

struct check_outcome {
    std::vector<checked_pair> pairs;                // in the order of the new records
    std::vector<const recorded_run*> only_baseline; // in reading order
    std::vector<const recorded_run*> only_now;
    int bands_beyond;
};

// The tolerance of band `band`.
double tolerance_of(const check_rule& rule, int band);

// Compares one figure with its baseline: `difference` is now - baseline rounded to the 6
// decimals it is shown with (0 where either does not exist). A figure that does not exist is
// within the tolerance only against one that does not exist either.
bool within_tolerance(const recorded_figure& baseline, const recorded_figure& now, double tolerance,
                      double& difference);

// Pairs every new record with the baseline record of the same key and band table; where a
// key is held by several records on a side, the first on one side pairs with the first on
// the other, and so on. A figure is within its tolerance when its difference, as shown, is
// not larger than the tolerance; a figure that does not exist (null, or missing from the
// record) is within it only against one that does not exist either.
check_outcome check_against_baseline(const std::vector<recorded_run>& baseline,
                                     const std::vector<recorded_run>& now, const check_rule& rule);

} // namespace lorvenk::across_runs
