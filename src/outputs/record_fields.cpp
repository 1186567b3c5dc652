#include "outputs/record_fields.h"

#include <cmath>

#include "outputs/append_format.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

#ifndef LORVENK_VERSION
#define LORVENK_VERSION "unknown"
#endif

const char* const TOOL_VERSION = LORVENK_VERSION;

namespace {

field_value text(const char* value) {
    return value != nullptr
               ? field_value{field_value::kind::text, value, number_format::float_digits, 0.0, 0}
               : field_value{field_value::kind::nothing, nullptr, number_format::float_digits, 0.0,
                             0};
}

field_value number(number_format format, double value) {
    return field_value{field_value::kind::number, nullptr, format, value, 0};
}

field_value whole(long value) {
    return field_value{field_value::kind::whole, nullptr, number_format::float_digits, 0.0, value};
}

field_value truth(bool value) {
    return field_value{field_value::kind::truth, nullptr, number_format::float_digits, 0.0,
                       value ? 1 : 0};
}

field_value nothing() {
    return text(nullptr);
}

// A wide-range figure: nothing without the analysis (left out of a JSON record), null where
// it does not exist, and "-inf" for a band that the processed signal left silent.
field_value wide_figure(const measured_bands& bands, double value) {
    if (!bands.wide_range) {
        return nothing();
    }
    return value == -HUGE_VAL ? field_value{field_value::kind::minus_infinity, nullptr,
                                            number_format::six_decimals, value, 0}
                              : number(number_format::six_decimals, value);
}

field_value tags(const run_record& r) {
    if (r.tag_count == 0) {
        return nothing();
    }
    field_value v{field_value::kind::tags, nullptr, number_format::float_digits, 0.0, 0};
    v.tags = r.tags;
    v.tag_count = r.tag_count;
    return v;
}

const lorvenk_band& band_of(const measured_bands& bands, int b) {
    return bands.band[b];
}
const lorvenk_band_detail& detail_of(const measured_bands& bands, int b) {
    return bands.detail[b];
}

constexpr record_field RUN_FIELDS[] = {
    {"tool", -1, false, TOOL_NAME,
     [](const run_record&, const measured_bands&, int) { return text(TOOL_NAME); }},
    {"version", -1, false, LORVENK_VERSION,
     [](const run_record&, const measured_bands&, int) { return text(TOOL_VERSION); }},
    {"reference", 0, false, nullptr,
     [](const run_record& r, const measured_bands&, int) { return text(r.reference_path); }},
    {"processed", 1, false, nullptr,
     [](const run_record& r, const measured_bands&, int) { return text(r.processed_path); }},
    {"vad", 2, false, nullptr,
     [](const run_record& r, const measured_bands&, int) { return text(r.flags_path); }},
    {"channel", 18, true, nullptr,
     [](const run_record& r, const measured_bands&, int) {
         return r.channel > 0 ? whole(r.channel) : nothing();
     }},
    {"fs", 3, false, nullptr,
     [](const run_record& r, const measured_bands&, int) {
         return number(number_format::float_digits, static_cast<double>(r.fs));
     }},
    {"frames_read", 4, false, nullptr,
     [](const run_record&, const measured_bands& m, int) { return whole(m.frames_read); }},
    {"frames_analysed", 5, false, nullptr,
     [](const run_record&, const measured_bands& m, int) { return whole(m.frames_analysed); }},
    // Both signals' lengths, only where they differ by more than one frame: the frames read
    // are those of the shorter.
    {"reference_samples", -1, true, nullptr,
     [](const run_record&, const measured_bands& m, int) {
         return m.lengths_differ ? whole(static_cast<long>(m.reference_samples)) : nothing();
     }},
    {"processed_samples", -1, true, nullptr,
     [](const run_record&, const measured_bands& m, int) {
         return m.lengths_differ ? whole(static_cast<long>(m.processed_samples)) : nothing();
     }},
    {"selection", -1, false, nullptr,
     [](const run_record& r, const measured_bands&, int) {
         return text(r.flags_path != nullptr || r.flags_in_memory ? "active" : "all");
     }},
    {"delay_samples", 17, false, nullptr,
     [](const run_record& r, const measured_bands&, int) {
         return r.delay_given ? whole(r.delay_samples) : nothing();
     }},
    {"delay_confidence", 19, false, nullptr,
     [](const run_record& r, const measured_bands&, int) {
         return r.delay_estimated
                    ? number(number_format::float_digits, static_cast<double>(r.delay_confidence))
                    : nothing();
     }},
    // Not among the CSV columns: a CSV file keeps the columns it was started with.
    {"drift_ppm", -1, true, nullptr,
     [](const run_record& r, const measured_bands&, int) {
         return r.delay_estimated ? number(number_format::two_decimals, r.delay_drift_ppm)
                                  : nothing();
     }},
    {"band_preset", -1, true, nullptr,
     [](const run_record& r, const measured_bands&, int) { return text(r.band_preset); }},
    {"tags", 20, true, nullptr,
     [](const run_record& r, const measured_bands&, int) { return tags(r); }},
    {"wide_resolution_hz", -1, true, nullptr,
     [](const run_record&, const measured_bands& m, int) {
         return m.wide_range ? number(number_format::double_digits, m.wide_resolution_hz)
                             : nothing();
     }},
};

constexpr record_field BAND_FIELDS[] = {
    {"band", 6, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) { return whole(band_of(m, b).band); }},
    {"low_hz", 7, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::float_digits, static_cast<double>(band_of(m, b).low_hz));
     }},
    {"high_hz", 8, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::float_digits, static_cast<double>(band_of(m, b).high_hz));
     }},
    {"ratio", 9, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::float_digits, static_cast<double>(band_of(m, b).ratio));
     }},
    {"gain_db", 10, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::six_decimals, band_of(m, b).gain_db);
     },
     compared_figure::default_figure},
    {"change_percent", 11, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::two_decimals, band_of(m, b).change_percent);
     }},
    {"ratio_precise", 12, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::double_digits, detail_of(m, b).ratio_precise);
     }},
    {"gain_db_precise", 13, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::six_decimals, detail_of(m, b).gain_db_precise);
     },
     compared_figure::yes},
    {"ref_level_dbfs", 14, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::six_decimals, detail_of(m, b).ref_level_dbfs);
     }},
    {"proc_level_dbfs", 15, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return number(number_format::six_decimals, detail_of(m, b).proc_level_dbfs);
     }},
    {"ref_floor_frames", 16, false, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return whole(detail_of(m, b).ref_floor_frames);
     }},
    // The wide-range analysis (-w), the last CSV columns.
    {"gain_db_wide", 21, true, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return wide_figure(m, m.wide[b].gain_db);
     },
     compared_figure::yes},
    {"ref_level_dbfs_wide", 22, true, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return wide_figure(m, m.wide[b].ref_level_dbfs);
     }},
    {"proc_level_dbfs_wide", 23, true, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return wide_figure(m, m.wide[b].proc_level_dbfs);
     }},
    {"wide_frames", 24, true, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return m.wide_range ? whole(m.wide[b].frames) : nothing();
     }},
    {"wide_limited", -1, true, nullptr,
     [](const run_record&, const measured_bands& m, int b) {
         return m.wide_range ? truth(m.wide[b].limited != 0) : nothing();
     }},
};

constexpr int compared_count(compared_figure role) {
    int count = 0;
    for (const record_field& f : BAND_FIELDS) {
        count += f.compared == role ? 1 : 0;
    }
    return count;
}
static_assert(compared_count(compared_figure::default_figure) == 1, "one default figure");
static_assert(compared_count(compared_figure::default_figure) +
                      compared_count(compared_figure::yes) <=
                  MAX_COMPARED_FIGURES,
              "more compared figures than MAX_COMPARED_FIGURES");

} // namespace

void append_field_number(std::string& out, const char* missing, const field_value& value) {
    switch (value.format) {
    case number_format::float_digits:
        append_finite_number(out, missing, "%.9g", value.number);
        return;
    case number_format::double_digits:
        append_finite_number(out, missing, "%.17g", value.number);
        return;
    case number_format::six_decimals:
        append_finite_number(out, missing, "%.6f", value.number);
        return;
    case number_format::two_decimals:
        append_finite_number(out, missing, "%.2f", value.number);
        return;
    }
}

record_field_list run_record_fields() {
    return {RUN_FIELDS, static_cast<int>(sizeof RUN_FIELDS / sizeof RUN_FIELDS[0])};
}

record_field_list band_record_fields() {
    return {BAND_FIELDS, static_cast<int>(sizeof BAND_FIELDS / sizeof BAND_FIELDS[0])};
}

} // namespace lorvenk::outputs
