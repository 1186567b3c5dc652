#include "across_runs/page/report_page.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "across_runs/check_output.h"
#include "across_runs/page/report_assets.h"
#include "across_runs/page/report_plots.h"
#include "across_runs/pairing_key.h"
#include "across_runs/records_input.h"
#include "outputs/append_format.h"
#include "outputs/picture_drawing.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

void text(std::string& out, const std::string& t) {
    append_xml_text(out, t.c_str());
}

// A figure as the results entry prints it, without the padding: "-11.897400", "+1.000000";
// an infinite one (a band the processed signal left silent) as "-inf dB".
std::string figure_text(const recorded_figure& f) {
    std::string out;
    if (f.exists && std::isinf(f.value)) {
        out = f.value < 0 ? "-inf dB" : "+inf dB";
    } else if (f.exists) {
        append_format(out, "%+.6f", f.value);
    } else {
        out = "none";
    }
    return out;
}

std::string edge_text(double hz) {
    std::string out;
    append_format(out, "%.9g", hz);
    return out;
}

std::string group_text(const group_name& name) {
    return name.named ? name.text : "-";
}

std::string tags_text(const recorded_run& run) {
    std::string out;
    for (const record_tag& tag : run.tags) {
        out += (out.empty() ? "" : " ") + tag.key + "=" + tag.value;
    }
    return out;
}

// The digest in base64, as a content security policy names a script.
std::string base64_of_hex(const char* hex) {
    constexpr const char* DIGITS =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    for (const char* p = hex; p[0] != '\0' && p[1] != '\0'; p += 2) {
        const auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
        bytes += static_cast<char>(nibble(p[0]) * 16 + nibble(p[1]));
    }
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const auto at = [&bytes](std::size_t k) {
            return k < bytes.size() ? static_cast<unsigned>(static_cast<unsigned char>(bytes[k]))
                                    : 0u;
        };
        const unsigned triple = at(i) << 16 | at(i + 1) << 8 | at(i + 2);
        out += DIGITS[triple >> 18 & 63];
        out += DIGITS[triple >> 12 & 63];
        out += i + 1 < bytes.size() ? DIGITS[triple >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? DIGITS[triple & 63] : '=';
    }
    return out;
}

void page_head(std::string& out, std::size_t runs) {
    out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
           "style-src 'unsafe-inline'; img-src data:; script-src 'sha256-";
    out += base64_of_hex(REPORT_SCRIPT_SHA256);
    out += "'\">\n<link rel=\"icon\" href=\"data:,\">\n";
    append_format(out, "<title>lorvenk report: %zu %s</title>\n", runs, runs == 1 ? "run" : "runs");
    out += "<style>\n";
    out += REPORT_STYLE;
    out += "</style>\n</head>\n<body>\n";
}

// The tool versions of the runs, each once, in the order they first come.
std::string versions_text(const std::vector<recorded_run>& runs) {
    std::vector<std::string> seen;
    bool unrecorded = false;
    for (const recorded_run& run : runs) {
        if (run.version.empty()) {
            unrecorded = true;
            continue;
        }
        const std::string v = (run.tool.empty() ? std::string() : run.tool + " ") + run.version;
        if (std::find(seen.begin(), seen.end(), v) == seen.end()) {
            seen.push_back(v);
        }
    }
    std::string out;
    for (const std::string& v : seen) {
        out += (out.empty() ? "" : ", ") + v;
    }
    if (unrecorded) {
        out += out.empty() ? "not recorded" : ", and runs that recorded none";
    }
    return out;
}

// The records hold no date of their own; runs tagged with one (date=...) show its range.
std::string dates_text(const std::vector<recorded_run>& runs) {
    const std::string* first = nullptr;
    const std::string* last = nullptr;
    for (const recorded_run& run : runs) {
        const std::string* d = tag_value(run, "date");
        if (d != nullptr) {
            first = first == nullptr || *d < *first ? d : first;
            last = last == nullptr || *d > *last ? d : last;
        }
    }
    if (first == nullptr) {
        return "not recorded (a run's date shows where it is tagged date=...)";
    }
    return *first == *last ? *first : *first + " to " + *last + " (tag date)";
}

std::string grouping_part_text(const grouping& by) {
    switch (by.kind) {
    case grouping_kind::everything:
        return "nothing: one group, all";
    case grouping_kind::tag:
        return "the tag " + by.tag;
    case grouping_kind::processed_folder:
        return "the folder of the processed file";
    }
    return std::string();
}

std::string grouping_text(const grouping_list& by) {
    if (by.empty()) {
        return "nothing: one group, all";
    }
    std::string out;
    for (std::size_t i = 0; i < by.size(); ++i) {
        out += i == 0 ? "" : i + 1 < by.size() ? ", " : " and ";
        out += grouping_part_text(by[i]);
    }
    return out;
}

void fact(std::string& out, const char* name, const std::string& value) {
    out += "<dt>";
    out += name;
    out += "</dt><dd>";
    text(out, value);
    out += "</dd>\n";
}

void facts(std::string& out, const report_input& in) {
    const std::size_t runs = in.runs->size();
    append_format(out, "<h1>lorvenk report: %zu %s</h1>\n<dl class=\"facts\">\n", runs,
                  runs == 1 ? "run" : "runs");
    std::string files;
    for (const char* path : *in.paths) {
        files += (files.empty() ? "" : ", ") + records_file_name(path);
    }
    fact(out, "Records", files);
    fact(out, "Tool version", versions_text(*in.runs));
    fact(out, "Dates", dates_text(*in.runs));
    fact(out, "Grouped by", grouping_text(*in.by));
    std::string groups;
    for (const summarised_group& g : *in.groups) {
        groups += (groups.empty() ? "" : ", ") + group_text(g.group->name);
        append_format(groups, " (%zu)", g.group->runs.size());
    }
    fact(out, "Groups", groups);
    fact(out, "Figure shown", band_figure_name(in.figure));
    out += "</dl>\n";
}

void check_box(std::string& out, const report_check& check) {
    const check_outcome& o = *check.outcome;
    const bool failed = o.bands_beyond > 0 || !o.only_baseline.empty() || !o.only_now.empty();
    out += failed ? "<section class=\"check failed\" id=\"check\">\n"
                  : "<section class=\"check\" id=\"check\">\n";
    out += "<p>Checked against the baseline ";
    text(out, records_file_name(check.baseline_path));
    out += std::string(": ") + band_figure_name(check.rule->figure) + ", tolerance ";
    text(out, check.tolerance);
    out += " dB.</p>\n<p class=\"counts\">";
    append_format(out,
                  "Pairs: %zu, bands beyond the tolerance: %d, only in the baseline: %zu, only "
                  "in the new records: %zu",
                  o.pairs.size(), o.bands_beyond, o.only_baseline.size(), o.only_now.size());
    out += "</p>\n";
    const auto listed = [&](const std::vector<const recorded_run*>& runs, const char* title) {
        if (runs.empty()) {
            return;
        }
        append_format(out, "<details><summary>%s: %zu</summary><ul>\n", title, runs.size());
        for (const recorded_run* run : runs) {
            out += "<li>";
            text(out, key_text(*run, check.rule->key) + " (" + record_place(*run) + ")");
            out += "</li>\n";
        }
        out += "</ul></details>\n";
    };
    listed(o.only_baseline, "Only in the baseline");
    listed(o.only_now, "Only in the new records");
    out += "</section>\n";
}

void group_sections(std::string& out, const report_input& in) {
    out += "<h2 id=\"groups\">Groups</h2>\n";
    for (std::size_t gi = 0; gi < in.groups->size(); ++gi) {
        const summarised_group& g = (*in.groups)[gi];
        append_format(out, "<section class=\"group\" id=\"group-%zu\">\n<h3>", gi);
        text(out, group_text(g.group->name));
        append_format(out, " \xC2\xB7 %zu %s</h3>\n", g.group->runs.size(),
                      g.group->runs.size() == 1 ? "run" : "runs");
        out += "<div class=\"pair\">\n<table class=\"summary\"><thead><tr>";
        for (int c = 1; c < SUMMARY_COLUMN_COUNT; ++c) { // the group is the heading
            out += c == 4 ? "<th class=\"text\">" : "<th>";
            out += SUMMARY_COLUMNS[c];
            out += "</th>";
        }
        out += "</tr></thead>\n<tbody>\n";
        for (const figure_summary& s : g.figures) {
            const std::vector<std::string> cells = summary_cells(g.group->name, s);
            out += "<tr>";
            for (std::size_t c = 1; c < cells.size(); ++c) {
                out += c == 4 ? "<td class=\"text\">" : "<td>";
                text(out, cells[c]);
                out += "</td>";
            }
            out += "</tr>\n";
        }
        out += "</tbody></table>\n";
        out += strip_plot(g, static_cast<int>(gi), in.figure);
        out += "</div>\n</section>\n";
    }
}

// The band tables of the runs, each once, and which one each run has.
struct band_tables {
    std::vector<const recorded_run*> tables; // a run with each table
    std::vector<std::size_t> of_run;
    std::size_t most_bands;
};

band_tables tables_of(const std::vector<recorded_run>& runs) {
    band_tables t{{}, {}, 0};
    for (const recorded_run& run : runs) {
        std::size_t i = 0;
        while (i < t.tables.size() && !same_band_table(*t.tables[i], run)) {
            ++i;
        }
        if (i == t.tables.size()) {
            t.tables.push_back(&run);
        }
        t.of_run.push_back(i);
        t.most_bands = std::max(t.most_bands, run.bands.size());
    }
    return t;
}

// What the page shows of a run's pair with its baseline record.
struct run_verdict {
    const checked_pair* pair; // nullptr: the run has no baseline record
    std::vector<bool> beyond; // by band
    std::string largest;      // the difference largest in size, or "none"
    std::string tolerance_title;
};

run_verdict check_of(const checked_pair* pair, const recorded_run& run, const check_rule& rule) {
    run_verdict c{pair, std::vector<bool>(run.bands.size(), false), "none", std::string()};
    if (pair == nullptr) {
        return c;
    }
    const int f = static_cast<int>(rule.figure);
    bool any = false;
    double largest = 0.0;
    for (std::size_t b = 0; b < run.bands.size(); ++b) {
        const recorded_figure& was = pair->baseline->bands[b].figure[f];
        const recorded_figure& now = run.bands[b].figure[f];
        double difference = 0.0;
        c.beyond[b] =
            !within_tolerance(was, now, tolerance_of(rule, run.bands[b].band), difference);
        if (was.exists && now.exists && (!any || std::fabs(difference) > std::fabs(largest))) {
            largest = difference;
            any = true;
        }
    }
    if (any) {
        c.largest.clear();
        append_format(c.largest, "%+.6f", largest);
    }
    return c;
}

void runs_head(std::string& out, const report_input& in, const band_tables& tables) {
    out += "<h2 id=\"all-runs\">Runs</h2>\n<div class=\"controls\"><label>Filter "
           "<input id=\"filter\" type=\"search\" placeholder=\"file names and tags\" "
           "autocomplete=\"off\"></label><span id=\"shown\"></span></div>\n"
           "<p class=\"note\">A click on a column's heading sorts the runs by it (once more: "
           "the other way); the button of a run opens its bands' figures.</p>\n"
           "<style>#runs { --columns: 5.5em 11em 14em 16em";
    if (!in.by->empty()) {
        out += " 11em";
    }
    append_format(out, " repeat(%zu, 7.5em)", tables.most_bands);
    if (in.check != nullptr) {
        out += " 5.5em 7.5em";
    }
    out += "; }</style>\n<table id=\"runs\">\n<thead><tr><th data-sort=\"number\">#</th>"
           "<th class=\"text\" data-filter>reference</th>"
           "<th class=\"text\" data-filter>processed</th><th class=\"text\" data-filter>tags</th>";
    if (!in.by->empty()) {
        out += "<th class=\"text\">group</th>";
    }
    for (std::size_t b = 0; b < tables.most_bands; ++b) {
        append_format(out, "<th data-sort=\"number\">band %zu<span class=\"edges\">", b);
        const recorded_band* edges = nullptr;
        bool same = true;
        for (const recorded_run* t : tables.tables) {
            if (b < t->bands.size()) {
                same = same && (edges == nullptr || (edges->low_hz == t->bands[b].low_hz &&
                                                     edges->high_hz == t->bands[b].high_hz));
                edges = edges == nullptr ? &t->bands[b] : edges;
            }
        }
        out += same ? edge_text(edges->low_hz) + "-" + edge_text(edges->high_hz) + " Hz"
                    : std::string("edges vary");
        out += "</span></th>";
    }
    if (in.check != nullptr) {
        out += "<th data-sort=\"number\">beyond</th><th data-sort=\"number\">difference</th>";
    }
    out += "</tr></thead>\n";
}

void run_row(std::string& out, const report_input& in, std::size_t index, const group_name& group,
             const band_tables& tables, const run_verdict* check) {
    const recorded_run& run = (*in.runs)[index];
    const int f = static_cast<int>(in.figure);
    append_format(out,
                  "<tbody data-run=\"%zu\"><tr><td><button class=\"open\" "
                  "aria-expanded=\"false\"></button>%zu</td>",
                  index, index + 1);
    for (const std::string* t : {&run.reference, &run.processed}) {
        out += "<td class=\"text\">";
        text(out, *t);
        out += "</td>";
    }
    out += "<td class=\"text\">";
    text(out, tags_text(run));
    out += "</td>";
    if (!in.by->empty()) {
        out += "<td class=\"text\">";
        text(out, group_text(group));
        out += "</td>";
    }
    for (std::size_t b = 0; b < tables.most_bands; ++b) {
        if (b >= run.bands.size()) {
            out += "<td>-</td>";
            continue;
        }
        const bool beyond = check != nullptr && check->beyond[b];
        out += beyond ? "<td class=\"beyond\">" : "<td>";
        out += figure_text(run.bands[b].figure[f]) + "</td>";
    }
    if (check != nullptr) {
        if (check->pair == nullptr) {
            out += "<td class=\"unpaired\">no baseline</td><td class=\"unpaired\">none</td>";
        } else {
            append_format(
                out, check->pair->beyond.empty() ? "<td>%zu</td>" : "<td class=\"beyond\">%zu</td>",
                check->pair->beyond.size());
            out += "<td>" + check->largest + "</td>";
        }
    }
    out += "</tr></tbody>\n";
}

// The figures that the script shows when a run opens: numbers as the cells show them, and
// no text from the records, so nothing in the data can end its script element.
void append_figure_json(std::string& out, const recorded_figure& f, bool shown_signed) {
    if (!f.exists) {
        out += "null";
        return;
    }
    if (std::isinf(f.value)) {
        out += '"' + figure_text(f) + '"';
        return;
    }
    append_format(out, shown_signed ? "\"%+.6f\"" : "\"%.6f\"", f.value);
}

void run_data(std::string& out, const report_input& in, const band_tables& tables,
              const std::vector<run_verdict>& checks) {
    out += "<script type=\"application/json\" id=\"run-data\">{\"figures\":[";
    for (int f = 0; f < BAND_FIGURE_COUNT; ++f) {
        append_format(out, f == 0 ? "\"%s\"" : ",\"%s\"",
                      band_figure_name(static_cast<band_figure>(f)));
    }
    append_format(out, "],\"figure\":%d,\"tables\":[", static_cast<int>(in.figure));
    for (std::size_t t = 0; t < tables.tables.size(); ++t) {
        out += t == 0 ? "[" : ",[";
        const std::vector<recorded_band>& bands = tables.tables[t]->bands;
        for (std::size_t b = 0; b < bands.size(); ++b) {
            append_format(out, b == 0 ? "[%d,\"" : ",[%d,\"", bands[b].band);
            out += edge_text(bands[b].low_hz) + "\",\"" + edge_text(bands[b].high_hz) + "\"]";
        }
        out += "]";
    }
    out += "],\"tolerance\":[";
    for (std::size_t b = 0; in.check != nullptr && b < in.check->rule->tolerance.size(); ++b) {
        append_format(out, b == 0 ? "\"%.6f\"" : ",\"%.6f\"", in.check->rule->tolerance[b]);
    }
    out += "],\"runs\":[\n";
    const int shown = static_cast<int>(in.figure);
    for (std::size_t i = 0; i < in.runs->size(); ++i) {
        const recorded_run& run = (*in.runs)[i];
        append_format(out, i == 0 ? "{\"t\":%zu,\"f\":[" : ",\n{\"t\":%zu,\"f\":[",
                      tables.of_run[i]);
        for (std::size_t b = 0; b < run.bands.size(); ++b) {
            out += b == 0 ? "[" : ",[";
            for (int f = 0; f < BAND_FIGURE_COUNT; ++f) {
                out += f == 0 ? "" : ",";
                append_figure_json(out, run.bands[b].figure[f], true);
            }
            out += "]";
        }
        out += "]";
        const checked_pair* pair = checks.empty() ? nullptr : checks[i].pair;
        if (pair != nullptr) {
            out += ",\"c\":[";
            for (std::size_t b = 0; b < run.bands.size(); ++b) {
                const recorded_figure& was = pair->baseline->bands[b].figure[shown];
                const recorded_figure& now = run.bands[b].figure[shown];
                double difference = 0.0;
                within_tolerance(was, now, 0.0, difference);
                out += b == 0 ? "[" : ",[";
                append_figure_json(out, was, true);
                out += ",";
                append_figure_json(out, recorded_figure{true, was.exists && now.exists, difference},
                                   true);
                append_format(out, ",%d]", checks[i].beyond[b] ? 1 : 0);
            }
            out += "]";
        }
        out += "}";
    }
    out += "\n]}</script>\n";
}

} // namespace

std::string build_report_page(const report_input& in) {
    std::string out;
    page_head(out, in.runs->size());
    facts(out, in);
    if (in.check != nullptr) {
        check_box(out, *in.check);
    }
    group_sections(out, in);
    out += "<h2 id=\"means\">Group means by band</h2>\n";
    out += means_plot(*in.groups, in.figure);

    std::map<const recorded_run*, const group_name*> group_of_run;
    for (const summarised_group& g : *in.groups) {
        for (const recorded_run* run : g.group->runs) {
            group_of_run[run] = &g.group->name;
        }
    }
    std::vector<run_verdict> checks;
    if (in.check != nullptr) {
        std::map<const recorded_run*, const checked_pair*> pair_of;
        for (const checked_pair& pair : in.check->outcome->pairs) {
            pair_of[pair.now] = &pair;
        }
        for (const recorded_run& run : *in.runs) {
            const auto at = pair_of.find(&run);
            checks.push_back(
                check_of(at == pair_of.end() ? nullptr : at->second, run, *in.check->rule));
        }
    }
    const band_tables tables = tables_of(*in.runs);
    runs_head(out, in, tables);
    for (std::size_t i = 0; i < in.runs->size(); ++i) {
        run_row(out, in, i, *group_of_run[&(*in.runs)[i]], tables,
                checks.empty() ? nullptr : &checks[i]);
    }
    out += "</table>\n";
    run_data(out, in, tables, checks);
    out += "<script>";
    out += REPORT_SCRIPT;
    out += "</script>\n</body>\n</html>\n";
    return out;
}

} // namespace lorvenk::across_runs
