#include "report/csv_record.h"

#include <cstring>

#include "report/append_format.h"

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

std::string format_csv_rows(const run_record& run, const measured_bands& bands) {
    std::string run_fields;
    append_csv_field(run_fields, run.reference_path);
    run_fields += ',';
    append_csv_field(run_fields, run.processed_path);
    run_fields += ',';
    append_csv_field(run_fields, run.flags_path != nullptr ? run.flags_path : "");
    append_format(run_fields, ",%.9g,%ld,%ld,", static_cast<double>(run.fs),
                  static_cast<long>(bands.frames_read), static_cast<long>(bands.frames_analysed));

    std::string rows;
    for (int b = 0; b < bands.listed; ++b) {
        const lorvenk_band& r = bands.band[b];
        rows += run_fields;
        append_format(rows, "%d,%.9g,%.9g,%.9g,%.6f,%.2f\n", r.band,
                      static_cast<double>(r.low_hz), static_cast<double>(r.high_hz),
                      static_cast<double>(r.ratio), r.gain_db, r.change_percent);
    }
    return rows;
}
