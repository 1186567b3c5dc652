#pragma once

#include <string>
#include <vector>

#include "across_runs/recorded_run.h"

namespace lorvenk::across_runs {

// What pairs a record with its baseline record, besides the band table, which always does.
// The default: the same reference, a processed file of the same name in any folder, and the
// same channel.
struct pairing_key {
    bool reference;
    bool processed;      // the processed file as given, its folder included
    bool processed_name; // the processed file's name, its folder aside
    bool channel;
    std::vector<std::string> tags; // the tags whose values pair the records
};

constexpr pairing_key DEFAULT_KEY{true, false, true, true, {}};

// How the check compares a pair's bands.
struct check_rule {
    pairing_key key;
    band_figure figure;
    // The largest difference allowed, per band from band 0; the bands after the last are held
    // to the last. Never empty.
    std::vector<double> tolerance;
};

// One band of a pair: its figure on both sides and their difference.
struct band_deviation {
    int band;
    double low_hz;
    double high_hz;
    recorded_figure baseline;
    recorded_figure now;
    // now - baseline, rounded to the 6 decimals it is shown with; 0 for two equal infinities,
    // an infinity for an infinity against a finite figure, 0 where either does not exist
    double difference;
    double tolerance;
    bool within;
};

// Two records paired, with the same band table. Their bands are compared again where they are
// looked at (pair_band), as the check compared them: only those beyond are kept.
struct checked_pair {
    const recorded_run* baseline;
    const recorded_run* now;
    std::vector<band_deviation> beyond; // the bands not within their tolerance, in band order
};

// Two records of one side that share a key: the check cannot pair them.
struct ambiguous_key {
    const recorded_run* first;
    const recorded_run* second;
    std::string message; // names the key, both lines and the --key parts that tell them apart
};

struct check_outcome {
    std::vector<checked_pair> pairs;                // in the order of the new records
    std::vector<const recorded_run*> only_baseline; // in reading order
    std::vector<const recorded_run*> only_now;
    int bands_beyond;
    bool ambiguous; // nothing was paired: `ambiguity` says why
    ambiguous_key ambiguity;
};

// The tolerance of band `band`.
double tolerance_of(const check_rule& rule, int band);

// Compares one figure with its baseline into `difference` (see band_deviation). Two equal
// infinities are no difference; an infinity against a finite figure is beyond every
// tolerance; a figure that does not exist is within the tolerance only against one that does
// not exist either.
bool within_tolerance(const recorded_figure& baseline, const recorded_figure& now, double tolerance,
                      double& difference);

// The bands of a pair, and band `b` of it compared under `rule`.
std::size_t pair_band_count(const checked_pair& pair);
band_deviation pair_band(const checked_pair& pair, std::size_t b, const check_rule& rule);

// Pairs every new record with the baseline record of the same key and band table, never by
// order: a key held by two records of one side (the baseline, or the new records) is refused,
// and nothing is paired. A figure is within its tolerance when its difference, as shown, is
// not larger than the tolerance.
check_outcome check_against_baseline(const std::vector<recorded_run>& baseline,
                                     const std::vector<recorded_run>& now, const check_rule& rule);

} // namespace lorvenk::across_runs
