#include "record_lines.h"

#include <cmath>
#include <cstdio>

namespace {

// `name` and `value` with 9 significant digits, as the edges and ratios are written.
void add_number(std::string& out, const char* name, double value) {
    char text[64];
    std::snprintf(text, sizeof text, ",\"%s\":%.9g", name, value);
    out += text;
}

void add_figure(std::string& out, const char* name, double value) {
    out += ",\"";
    out += name;
    out += "\":";
    if (std::isnan(value)) {
        out += "null";
    } else if (std::isinf(value)) { // as the records write a band left silent
        out += value < 0 ? "\"-inf\"" : "\"inf\"";
    } else {
        char text[64];
        std::snprintf(text, sizeof text, "%.6f", value);
        out += text;
    }
}

} // namespace

std::string record_line(const test_record& r) {
    const bool precise = r.form == record_form::precise || r.form == record_form::channel ||
                         r.form == record_form::current || r.form == record_form::later;
    std::string out = "{\"tool\":\"lorvenk\",\"version\":\"1.0.0\",\"reference\":\"" + r.reference +
                      "\",\"processed\":\"" + r.processed + "\",\"vad\":null";
    if (r.form == record_form::channel) {
        out += ",\"channel\":1";
    }
    out += ",\"fs\":48000,\"frames_read\":100,\"frames_analysed\":100,\"selection\":\"all\"";
    if (r.form == record_form::delay || r.form == record_form::current ||
        r.form == record_form::later) {
        out += ",\"delay_samples\":null";
    }
    if (r.form == record_form::later) {
        out += ",\"delay_confidence\":{\"peak\":0.5,\"list\":[1,2]},\"tags\":{";
        for (std::size_t t = 0; t < r.tags.size(); ++t) {
            out += (t > 0 ? ",\"" : "\"") + r.tags[t].first + "\":\"" + r.tags[t].second + "\"";
        }
        out += "}";
    }
    out += ",\"bands\":[";
    for (std::size_t b = 0; b < r.bands.size(); ++b) {
        const test_band& band = r.bands[b];
        out += b > 0 ? ",{\"band\":" : "{\"band\":";
        out += std::to_string(b);
        add_number(out, "low_hz", band.low_hz);
        add_number(out, "high_hz", band.high_hz);
        add_number(out, "ratio", std::pow(10.0, band.gain_db / 10.0));
        add_figure(out, "gain_db", band.gain_db);
        out += ",\"change_percent\":1.00";
        if (precise) {
            out += ",\"ratio_precise\":1.0";
            add_figure(out, "gain_db_precise", band.precise);
            out += ",\"ref_level_dbfs\":-20.000000,\"proc_level_dbfs\":null,"
                   "\"ref_floor_frames\":0";
        }
        if (r.form == record_form::later) {
            add_figure(out, "gain_db_wide", band.wide);
        }
        out += "}";
    }
    out += "]}\n";
    return out;
}

std::vector<test_band> default_bands(const std::vector<double>& gains) {
    static const double EDGES[] = {0, 4000, 8000, 16000, 20000};
    std::vector<test_band> bands;
    for (std::size_t b = 0; b < gains.size() && b < 4; ++b) {
        bands.push_back({EDGES[b], EDGES[b + 1], gains[b], gains[b] - 0.000003, gains[b] + 0.25});
    }
    return bands;
}

std::string lines_of(const std::vector<test_record>& records) {
    std::string out;
    for (const test_record& r : records) {
        out += record_line(r);
    }
    return out;
}
