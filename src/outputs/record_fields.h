#pragma once

#include "outputs/run_record.h"
#include "run/measured_bands.h"

#include <string>

namespace lorvenk::outputs {

// The tool as a record names it.
constexpr const char* TOOL_NAME = "lorvenk";
extern const char* const TOOL_VERSION;

// How a number of a record is written: "%.9g" (a float that reads back the same), "%.17g" (a
// double that does), "%.6f" or "%.2f".
enum class number_format { float_digits, double_digits, six_decimals, two_decimals };

// A field's value in one record: text, nothing (a null; an empty CSV cell), a number that
// is written in `format` where it is finite and as nothing otherwise, minus infinity (a
// figure of a band left silent, written as the text "-inf": JSON has no infinity), a whole
// number, a truth (`whole` 0 or 1: JSON false or true, CSV "false" or "true"), or the run's
// tags (a JSON object; one CSV cell, see tags_cell_text).
struct field_value {
    enum class kind { text, nothing, number, minus_infinity, whole, truth, tags } is;
    const char* text;
    number_format format;
    double number;
    long whole;
    const run_tag* tags = nullptr;
    int tag_count = 0;
};

// Appends a number value in its format where it is finite, else `missing`.
void append_field_number(std::string& out, const char* missing, const field_value& value);

// What the commands across runs do with a band field: nothing, or sum it up and check it as
// a figure (--figure NAME); the default figure is the one every record read back must hold.
enum class compared_figure { no, yes, default_figure };

// The most band fields that may be compared figures. Every band read back holds room for this
// many, so it is kept at the number the table has: a figure added to the table raises it.
constexpr int MAX_COMPARED_FIGURES = 3;

// The fields of the records, in the order of a JSON record: the run's, then one object per
// band under "bands". Each is described once here; the CSV columns, the JSON record, the
// module's Result and Band (built by name from the values here) and Result.to_dict(), and the
// figures that summary, check and report read back and take for --figure are all made from
// this table. `csv_column` places a field among the CSV columns (-1: not in the CSV), and a
// field `omitted_when_nothing` is left out of a JSON record that has no value for it (an
// empty CSV cell all the same).
struct record_field {
    const char* name; // also the attribute of the module's Result or Band that holds it
    int csv_column;
    bool omitted_when_nothing;
    const char* constant; // the same in every record; nullptr: the run's own value
    field_value (*value)(const run_record& run, const run::measured_bands& bands, int band);
    compared_figure compared = compared_figure::no;
};

struct record_field_list {
    const record_field* fields;
    int count;
};

record_field_list run_record_fields();
record_field_list band_record_fields();

} // namespace lorvenk::outputs
