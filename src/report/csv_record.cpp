#include "report/csv_record.h"

#include <cstring>

#include "report/append_format.h"
#include "report/band_ratio.h"

const std::string& csv_header() {
    static const std::string header =
        "reference,processed,vad,fs,frames_read,frames_analysed,band,low_hz,high_hz,ratio,"
        "gain_db,change_percent\n";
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

std::string format_csv_rows(const run_record& run, const band_totals& totals,
                            const band_table& bands) {
    std::string run_fields;
    append_csv_field(run_fields, run.reference_path);
    run_fields += ',';
    append_csv_field(run_fields, run.processed_path);
    run_fields += ',';
    append_csv_field(run_fields, run.flags_path != nullptr ? run.flags_path : "");
    append_format(run_fields, ",%.9g,%ld,%ld,", static_cast<double>(run.fs),
                  static_cast<long>(run.counts.frames_read),
                  static_cast<long>(run.counts.frames_analysed));

    std::string rows;
    const int listed = listed_band_count(totals);
    for (int b = 0; b < listed; ++b) {
        const band_ratio r = ratio_of_band(totals, bands, b);
        rows += run_fields;
        append_format(rows, "%d,%.9g,%.9g,%.9g,%.6f,%.2f\n", r.band,
                      static_cast<double>(r.lower_hz), static_cast<double>(r.upper_hz),
                      static_cast<double>(r.ratio), r.gain_db, r.change_percent);
    }
    return rows;
}
