#include "outputs/csv_record.h"

#include <cstring>

#include "outputs/append_format.h"
#include "outputs/record_fields.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

// The field of the CSV column `column`, from the run's fields or the band's.
const record_field* field_in_column(int column, bool& of_band) {
    for (const record_field_list list : {run_record_fields(), band_record_fields()}) {
        for (int i = 0; i < list.count; ++i) {
            if (list.fields[i].csv_column == column) {
                of_band = list.fields == band_record_fields().fields;
                return &list.fields[i];
            }
        }
    }
    return nullptr;
}

void append_csv_value(std::string& out, const field_value& v) {
    switch (v.is) {
    case field_value::kind::text:
        append_csv_field(out, v.text);
        return;
    case field_value::kind::nothing:
        return;
    case field_value::kind::number:
        append_field_number(out, "", v);
        return;
    case field_value::kind::minus_infinity:
        append_csv_field(out, "-inf");
        return;
    case field_value::kind::whole:
        append_format(out, "%ld", v.whole);
        return;
    case field_value::kind::truth:
        out += v.whole != 0 ? "true" : "false";
        return;
    case field_value::kind::tags:
        append_csv_field(out, tags_cell_text(v.tags, v.tag_count).c_str());
        return;
    }
}

} // namespace

const std::string& csv_header() {
    static const std::string header = [] {
        std::string line;
        bool of_band = false;
        for (int column = 0; const record_field* f = field_in_column(column, of_band); ++column) {
            line += column == 0 ? "" : ",";
            line += f->name;
        }
        return line + "\n";
    }();
    return header;
}

void append_csv_field(std::string& out, const char* field) {
    if (std::strpbrk(field, ",\"\r\n") == nullptr) {
        out += field;
        return;
    }
    out += '"';
    for (const char* p = field; *p != '\0'; ++p) {
        if (*p == '"') {
            out += '"';
        }
        out += *p;
    }
    out += '"';
}

std::string format_csv_rows(const run_record& run, const measured_bands& bands) {
    std::string rows;
    for (int b = 0; b < bands.listed; ++b) {
        bool of_band = false;
        for (int column = 0; const record_field* f = field_in_column(column, of_band); ++column) {
            rows += column == 0 ? "" : ",";
            append_csv_value(rows, f->value(run, bands, b));
        }
        rows += '\n';
    }
    return rows;
}

} // namespace lorvenk::outputs
