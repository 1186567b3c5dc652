#pragma once

#include <string>
#include <utility>
#include <vector>

// JSON Lines records written by hand, in the field sets the tool has written over its
// versions, for summary and check to read back.
enum class record_form {
    first,   // the first -j: bands with ratio, gain_db and change_percent only
    precise, // with the further figures (ratio_precise, gain_db_precise, levels, floor frames)
    channel, // the further figures and "channel" after "vad", as -k wrote it
    delay,   // "delay_samples" after "selection", bands without the further figures
    current, // channel when given, delay_samples, the further figures
    later,   // current with tags, gain_db_wide and a field this version does not know
};

struct test_band {
    double low_hz;
    double high_hz;
    double gain_db;
    double precise; // NAN: written as null
    double wide;    // NAN: written as null where the form has the field
};

struct test_record {
    std::string reference;
    std::string processed;
    std::vector<test_band> bands;
    std::vector<std::pair<std::string, std::string>> tags; // written by the later form only
    record_form form;
};

// One line, ending in "\n"; figures with 6 decimals, as the tool writes them, an infinity as
// the text "-inf".
std::string record_line(const test_record& record);

// The lines of every record, in order.
std::string lines_of(const std::vector<test_record>& records);

// The bands of a rate's default table (at most 4000, 8000, 16000, 20000 Hz) with these gains,
// and precise and wide figures a little off them.
std::vector<test_band> default_bands(const std::vector<double>& gains);
