#include "report/csv_record.h"

#include <cstring>

#include "report/append_format.h"

const std::string& csv_header() {
    static const std::string header =
        "reference,processed,vad,fs,frames_read,frames_analysed,band,low_hz,high_hz,ratio,"
        "gain_db,change_percent,ratio_precise,gain_db_precise,ref_level_dbfs,proc_level_dbfs,"
        "ref_floor_frames,delay_samples,channel,delay_confidence\n";
    return header;
}

void append_csv_field(std::string& out, const char* field) {
    if (std::strpbrk(field, ",\"\r\n") == nullptr) {
        out += field;
        return;
    }
    out += '"';
    // An inner quote is written twice: a"b becomes "a""b".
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

    std::string delay_field;
    if (run.delay_given) {
        append_format(delay_field, "%ld", static_cast<long>(run.delay_samples));
    }
    std::string confidence_field;
    if (run.delay_estimated) {
        append_format(confidence_field, "%.9g", static_cast<double>(run.delay_confidence));
    }

    std::string rows;
    for (int b = 0; b < bands.listed; ++b) {
        const lorvenk_band& r = bands.band[b];
        rows += run_fields;
        const lorvenk_band_detail& d = bands.detail[b];
        append_format(rows, "%d,%.9g,%.9g,%.9g,%.6f,%.2f,", r.band,
                      static_cast<double>(r.low_hz), static_cast<double>(r.high_hz),
                      static_cast<double>(r.ratio), r.gain_db, r.change_percent);
        append_finite_number(rows, "", "%.17g", d.ratio_precise);
        rows += ',';
        append_finite_number(rows, "", "%.6f", d.gain_db_precise);
        rows += ',';
        append_finite_number(rows, "", "%.6f", d.ref_level_dbfs);
        rows += ',';
        append_finite_number(rows, "", "%.6f", d.proc_level_dbfs);
        append_format(rows, ",%ld,", static_cast<long>(d.ref_floor_frames));
        rows += delay_field;
        rows += ',';
        if (run.channel > 0) {
            append_format(rows, "%d", run.channel);
        }
        rows += ',';
        rows += confidence_field;
        rows += '\n';
    }
    return rows;
}
