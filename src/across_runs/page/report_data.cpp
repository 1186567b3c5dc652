#include "across_runs/page/report_data.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "outputs/append_format.h"
#include "outputs/picture_drawing.h"
#include "outputs/utf8_sequence.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

void append_number(std::string& out, const recorded_figure& f) {
    if (!f.exists) {
        out += "null";
    } else if (std::isnan(f.value)) {
        out += "\"nan\"";
    } else if (std::isinf(f.value)) {
        out += f.value < 0.0 ? "\"-inf\"" : "\"inf\"";
    } else {
        append_format(out, "%.6f", f.value);
    }
}

std::string tags_text(const recorded_run& run) {
    std::string out;
    for (const record_tag& tag : run.tags) {
        out += (out.empty() ? "" : " ") + tag.key + "=" + tag.value;
    }
    return out;
}

void append_string_field(std::string& out, const char* key, const std::string& text) {
    append_format(out, ",\"%s\":", key);
    append_json_text(out, text);
}

} // namespace

std::string common_folder(const std::vector<recorded_run>& runs, std::string recorded_run::*name) {
    if (runs.empty()) {
        return std::string();
    }
    std::string prefix = runs.front().*name;
    for (const recorded_run& run : runs) {
        const std::string& n = run.*name;
        std::size_t same = 0;
        while (same < prefix.size() && same < n.size() && prefix[same] == n[same]) {
            ++same;
        }
        prefix.resize(same);
    }
    // Whole folders only, and never the whole of a name.
    const std::size_t slash = prefix.rfind('/');
    prefix.resize(slash == std::string::npos ? 0 : slash + 1);
    return prefix;
}

void append_json_text(std::string& out, const std::string& text) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c >= 0x80) {
            const int len = utf8_multibyte_length(p);
            if (len > 0 && p + len <= end) {
                out.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(len));
                p += len;
                continue;
            }
        }
        if (c == '<' || c == '>' || c == '&') {
            append_format(out, "\\u%04x", static_cast<unsigned>(c));
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            append_format(out, "\\\\x%02X", static_cast<unsigned>(c));
        } else {
            out += static_cast<char>(c);
        }
        ++p;
    }
    out += '"';
}

void append_run_data(std::string& out, const report_input& in, const band_tables& tables,
                     const std::vector<std::size_t>& group_of_run) {
    const std::string reference_folder = common_folder(*in.runs, &recorded_run::reference);
    const std::string processed_folder = common_folder(*in.runs, &recorded_run::processed);
    out += "<script type=\"application/json\" id=\"run-data\">{\"figures\":[";
    for (int f = 0; f < band_figure_count(); ++f) {
        append_format(out, f == 0 ? "\"%s\"" : ",\"%s\"",
                      band_figure_name(static_cast<band_figure>(f)));
    }
    append_format(out, "],\"figure\":%d,\"baseline\":%s,\"grouped\":%s,\"folders\":[",
                  static_cast<int>(in.figure), in.check != nullptr ? "true" : "false",
                  !in.by->empty() ? "true" : "false");
    append_json_text(out, reference_folder);
    out += ",";
    append_json_text(out, processed_folder);
    out += "],\"groups\":[";
    for (std::size_t g = 0; g < in.groups->size(); ++g) {
        const group_name& name = (*in.groups)[g].group->name;
        out += g == 0 ? "" : ",";
        append_json_text(out, name.named ? name.text : "-");
    }
    out += "],\"tables\":[";
    for (std::size_t t = 0; t < tables.tables.size(); ++t) {
        out += t == 0 ? "{\"name\":" : ",{\"name\":";
        append_json_text(out, band_table_name(*tables.tables[t]));
        out += ",\"bands\":[";
        const std::vector<recorded_band>& bands = tables.tables[t]->bands;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            append_format(out, b == 0 ? "[%d,\"%.9g\",\"%.9g\"" : ",[%d,\"%.9g\",\"%.9g\"",
                          bands[b].band, bands[b].low_hz, bands[b].high_hz);
            if (in.check != nullptr) {
                append_format(out, ",\"%.6f\"", tolerance_of(*in.check->rule, bands[b].band));
            }
            out += "]";
        }
        out += "]}";
    }
    out += "],\"runs\":[\n";
    std::map<const recorded_run*, const checked_pair*> pair_of;
    if (in.check != nullptr) {
        for (const checked_pair& pair : in.check->outcome->pairs) {
            pair_of[pair.now] = &pair;
        }
    }
    const int shown = static_cast<int>(in.figure);
    for (std::size_t i = 0; i < in.runs->size(); ++i) {
        const recorded_run& run = (*in.runs)[i];
        append_format(out, i == 0 ? "{\"t\":%zu,\"g\":%zu" : ",\n{\"t\":%zu,\"g\":%zu",
                      tables.of_run[i], group_of_run[i]);
        append_string_field(out, "r", run.reference.substr(reference_folder.size()));
        append_string_field(out, "p", run.processed.substr(processed_folder.size()));
        append_string_field(out, "k", tags_text(run));
        out += ",\"f\":[";
        for (std::size_t b = 0; b < run.bands.size(); ++b) {
            out += b == 0 ? "[" : ",[";
            for (int f = 0; f < band_figure_count(); ++f) {
                out += f == 0 ? "" : ",";
                append_number(out, run.bands[b].figure[f]);
            }
            out += "]";
        }
        out += "]";
        const auto at = pair_of.find(&run);
        if (at != pair_of.end()) {
            // The baseline's figure and the difference of every band, and the bands beyond.
            const checked_pair& pair = *at->second;
            out += ",\"c\":[";
            for (std::size_t b = 0; b < run.bands.size(); ++b) {
                const recorded_figure& was = pair.baseline->bands[b].figure[shown];
                const recorded_figure& now = run.bands[b].figure[shown];
                double difference = 0.0;
                within_tolerance(was, now, 0.0, difference);
                out += b == 0 ? "[" : ",[";
                append_number(out, was);
                out += ",";
                append_number(out, recorded_figure{true, was.exists && now.exists, difference});
                out += "]";
            }
            out += "],\"x\":[";
            for (std::size_t d = 0; d < pair.beyond.size(); ++d) {
                const auto band =
                    std::find_if(run.bands.begin(), run.bands.end(), [&](const recorded_band& r) {
                        return r.band == pair.beyond[d].band;
                    });
                append_format(out, d == 0 ? "%td" : ",%td", band - run.bands.begin());
            }
            out += "]";
        }
        out += "}";
    }
    out += "\n]}</script>\n";
}

} // namespace lorvenk::across_runs
