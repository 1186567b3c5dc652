#pragma once

#include <string>
#include <vector>

#include "across_runs/shared_text.h"
#include "outputs/record_fields.h"

namespace lorvenk::across_runs {

// The band figures that runs are summed up and checked on: the band fields of the record
// field table that are compared figures, in its order, counted from 0. The first is the
// default figure, which every record read back must hold.
enum class band_figure : int {};
constexpr band_figure DEFAULT_FIGURE = band_figure{0};
constexpr int MAX_BAND_FIGURES = outputs::MAX_COMPARED_FIGURES;

// How many there are.
int band_figure_count();
// The figure's field in a record ("gain_db").
const char* band_figure_name(band_figure figure);
// The figure a name stands for; false for any other name.
bool band_figure_named(const char* name, band_figure& figure);
// The names as --figure's help and fault give them: "gain_db (the default), gain_db_precise
// or gain_db_wide" with `default_said`, else "gain_db, gain_db_precise or gain_db_wide".
std::string band_figure_choices(bool default_said);

// One figure of one band as a record holds it. Packed, as the band that holds it: a corpus
// holds millions of them, and the padding would be a third of their memory.
struct __attribute__((packed)) recorded_figure {
    bool present; // the record has the field: records of earlier versions lack later figures
    bool exists;  // a number, not null: a figure that does not exist is written as null
    double value;
};

struct __attribute__((packed)) recorded_band {
    int band; // 0 for the lowest band
    double low_hz;
    double high_hz;
    recorded_figure figure[MAX_BAND_FIGURES]; // by band_figure, band_figure_count() of them
};

struct record_tag {
    std::string key;
    std::string value;
};

// One JSON Lines record of a run, as -j writes it, with the fields that runs are compared on.
// Text fields are UTF-8, as the record holds them after its escapes are read. A corpus holds
// many of these: the texts that its runs share are kept once.
struct recorded_run {
    shared_text source; // the records file it was read from, as named ("-": standard input)
    long line;          // its line in that file, from 1
    shared_text tool;   // empty where the record has none
    shared_text version;
    std::string reference; // the file names as given on the run's command line
    std::string processed;
    int channel;                  // the channel measured, from 1; 0 where the record names none
    double fs;                    // the sampling rate in Hz; 0 where the record has none
    shared_text band_preset;      // the preset the bands came from ("bark"); empty for any other
    std::vector<record_tag> tags; // in the record's order; none before tags were written
    std::vector<recorded_band> bands;
};

// The value of the tag `key`, or nullptr when the run has no such tag.
const std::string* tag_value(const recorded_run& run, const std::string& key);

// The same bands with the same edges, in the same order.
bool same_band_table(const recorded_run& a, const recorded_run& b);

} // namespace lorvenk::across_runs
