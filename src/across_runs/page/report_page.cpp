#include "across_runs/page/report_page.h"

#include <algorithm>
#include <cmath>

#include "across_runs/check_output.h"
#include "across_runs/figure_text.h"
#include "across_runs/page/difference_plot.h"
#include "across_runs/page/page_groups.h"
#include "across_runs/page/report_assets.h"
#include "across_runs/page/report_data.h"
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

std::string group_text(const group_name& name) {
    return name.named ? name.text : "-";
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
        const std::string v =
            (run.tool.empty() ? std::string() : run.tool.str() + " ") + run.version.str();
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

// "band 8 (920-1080 Hz): 12 of 16 pairs beyond, mean +1.493000 dB (95 % interval +1.401000 to
// +1.585000)".
std::string band_line(const band_difference& d) {
    const band_mean_difference& m = d.mean;
    std::string out;
    append_format(out, "band %d (%.9g-%.9g Hz): %d of %d %s beyond", m.band, m.low_hz, m.high_hz,
                  d.pairs_beyond, d.pairs, d.pairs == 1 ? "pair" : "pairs");
    if (m.has_mean) {
        out += ", mean ";
        append_figure_text(out, true, m.mean_difference, "", true);
        out += " dB";
    }
    if (m.has_interval) {
        out += " (95 % interval ";
        append_figure_text(out, true, m.ci_low, "", true);
        out += " to ";
        append_figure_text(out, true, m.ci_high, "", true);
        out += ")";
    }
    return out;
}

// The check's counts, and the bands that failed named: per group, each band beyond the
// tolerance on the mean (as the check of groups fails it), then those beyond only in some pair
// (as the check of runs fails them).
void check_box(std::string& out, const report_input& in,
               const std::vector<std::vector<band_difference>>& differences) {
    const report_check& check = *in.check;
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
    // The bands whose group mean fails first; then, closed, those beyond only in some pairs.
    std::string failing;
    std::string in_pairs;
    int pair_bands = 0;
    for (std::size_t g = 0; g < differences.size(); ++g) {
        for (const band_difference& d : differences[g]) {
            if (d.pairs_beyond == 0 && !d.beyond) {
                continue;
            }
            std::string& list = d.beyond ? failing : in_pairs;
            list += d.beyond ? "<li class=\"beyond\">" : "<li>";
            text(list, group_text((*in.groups)[g].group->name) + ": " + band_line(d));
            list += d.beyond ? "; the group's mean fails</li>\n" : "</li>\n";
            pair_bands += d.beyond ? 0 : 1;
        }
    }
    if (failing.empty()) {
        out += "<p class=\"bands\">No group's mean is beyond the tolerance in any band.</p>\n";
    } else {
        out += "<p class=\"bands\">The bands whose group mean is beyond the tolerance:</p>\n"
               "<ul id=\"failed-bands\">\n" +
               failing + "</ul>\n";
    }
    if (!in_pairs.empty()) {
        append_format(out,
                      "<details><summary>Bands beyond the tolerance in some pairs only: "
                      "%d</summary><ul id=\"pair-bands\">\n",
                      pair_bands);
        out += in_pairs + "</ul></details>\n";
    }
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

// The groups of band table t, by index.
std::vector<std::size_t> groups_of_table(const report_input& in, const band_tables& tables,
                                         std::size_t t) {
    std::vector<std::size_t> out;
    for (std::size_t g = 0; g < in.groups->size(); ++g) {
        const run_group& group = *(*in.groups)[g].group;
        if (!group.runs.empty() && same_band_table(*group.runs.front(), *tables.tables[t])) {
            out.push_back(g);
        }
    }
    return out;
}

void table_heading(std::string& out, const band_tables& tables, std::size_t t) {
    if (tables.tables.size() > 1) {
        out += "<h3 class=\"band-table\">Band table: ";
        text(out, band_table_name(*tables.tables[t]));
        out += "</h3>\n";
    }
}

void difference_section(std::string& out, const report_input& in, const band_tables& tables,
                        const std::vector<std::vector<band_difference>>& differences) {
    out += "<h2 id=\"moved\">What moved: the differences from the baseline</h2>\n"
           "<p class=\"note\">Per group and band, new minus baseline over the pairs: the mean "
           "(a diamond where it is beyond the tolerance), its 95 % interval and the min to max. "
           "The tolerance is shaded.</p>\n<div id=\"differences\">\n";
    for (std::size_t t = 0; t < tables.tables.size(); ++t) {
        table_heading(out, tables, t);
        for (const std::size_t g : groups_of_table(in, tables, t)) {
            std::string title;
            append_xml_text(title, group_text((*in.groups)[g].group->name).c_str());
            out += difference_plot(differences[g], static_cast<int>(g), title);
        }
    }
    out += "</div>\n";
}

void heatmap_section(std::string& out, const report_input& in, const band_tables& tables) {
    out += "<h2 id=\"heatmap-title\">Heatmap</h2>\n<p class=\"note\">";
    out += in.check != nullptr
               ? "The difference from the baseline of every pair (a row) and band (a column), "
                 "blue for a fall and red for a rise; a cell beyond the tolerance holds a "
                 "\xC3\x97. A cell's title gives the file, the band and the difference."
               : "The figure of every run (a row) and band (a column), blue below 0 dB and red "
                 "above. A cell's title gives the file, the band and the figure.";
    out += "</p>\n<div id=\"heatmap\">\n";
    for (std::size_t t = 0; t < tables.tables.size(); ++t) {
        out += tables.tables.size() > 1 ? "<h3 class=\"band-table\">Band table: " : "";
        if (tables.tables.size() > 1) {
            text(out, band_table_name(*tables.tables[t]));
            out += "</h3>\n";
        }
        append_format(out, "<div class=\"heatmap-block\" data-table=\"%zu\"></div>\n", t);
    }
    out += "</div>\n";
}

void summary_table(std::string& out, const summarised_group& g) {
    out += "<table class=\"summary\"><thead><tr>";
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
}

void group_sections(std::string& out, const report_input& in, const band_tables& tables) {
    out += "<h2 id=\"groups\">Groups</h2>\n";
    for (std::size_t t = 0; t < tables.tables.size(); ++t) {
        table_heading(out, tables, t);
        const std::vector<std::size_t> of_table = groups_of_table(in, tables, t);
        std::vector<summarised_group> shown;
        for (const std::size_t g : of_table) {
            shown.push_back((*in.groups)[g]);
        }
        out += "<h4>Group means by band</h4>\n";
        out += means_plot(shown, in.figure);
        for (const std::size_t gi : of_table) {
            const summarised_group& g = (*in.groups)[gi];
            append_format(out, "<section class=\"group\" id=\"group-%zu\">\n<h4>", gi);
            text(out, group_text(g.group->name));
            append_format(out, " \xC2\xB7 %zu %s</h4>\n", g.group->runs.size(),
                          g.group->runs.size() == 1 ? "run" : "runs");
            out += "<div class=\"pair\">\n<details class=\"figures\" open><summary>The "
                   "figures</summary>\n";
            summary_table(out, g);
            out += "</details>\n";
            out += strip_plot(g, static_cast<int>(gi), in.figure);
            out += "</div>\n</section>\n";
        }
    }
}

void runs_section(std::string& out, const report_input& in, const band_tables& tables) {
    out += "<h2 id=\"all-runs\">Runs</h2>\n<div class=\"controls\"><label>Filter "
           "<input id=\"filter\" type=\"search\" placeholder=\"file names and tags\" "
           "autocomplete=\"off\"></label><span id=\"shown\"></span></div>\n"
           "<p class=\"note\">A click on a column's heading sorts the runs by it (once more: "
           "the other way; \xE2\x86\x91 up, \xE2\x86\x93 down); the button of a run opens its "
           "bands' figures.";
    if (in.check != nullptr) {
        out += " A band's cell gives the difference from the baseline (new minus baseline, "
               "dB), shaded by its size; beyond the tolerance it is framed, with \xE2\x96\xB2 "
               "for a rise and \xE2\x96\xBC for a fall.";
    }
    out += "</p>\n<p class=\"note\" id=\"folders\"></p>\n<style>\n";
    // Every band table's rows have its own band columns.
    for (std::size_t t = 0; t < tables.tables.size(); ++t) {
        append_format(out,
                      "#runs tr.t%zu { grid-template-columns: var(--w0) var(--w1) var(--w2) "
                      "var(--w3)%s repeat(%zu, var(--wb))%s; }\n",
                      t, !in.by->empty() ? " var(--w4)" : "", tables.tables[t]->bands.size(),
                      in.check != nullptr ? " var(--w5) var(--w6)" : "");
    }
    out += in.check != nullptr ? "</style>\n<div class=\"runs-box with-baseline\" id=\"runs-box\">"
                               : "</style>\n<div class=\"runs-box\" id=\"runs-box\">";
    out += "<table id=\"runs\"><thead></thead></table></div>\n";
}

} // namespace

void write_report_page(whole_output& page, const report_input& in) {
    std::string& out = page.text;
    page_head(out, in.runs->size());
    facts(out, in);
    const band_tables tables = tables_of(*in.runs);
    std::vector<std::vector<band_difference>> differences;
    if (in.check != nullptr) {
        // The group check as check --level groups makes it, drawn per group of the page.
        const std::vector<group_difference> checked =
            check_groups(*in.check->outcome, *in.by, *in.check->rule);
        std::vector<const run_group*> groups;
        for (const summarised_group& g : *in.groups) {
            groups.push_back(g.group);
        }
        const std::vector<const group_difference*> of_group = checks_of_groups(groups, checked);
        for (std::size_t g = 0; g < groups.size(); ++g) {
            differences.push_back(differences_of(*groups[g], of_group[g], *in.check->rule));
        }
        check_box(out, in, differences);
        spill_whole_output(page);
        difference_section(out, in, tables, differences);
        spill_whole_output(page);
    }
    heatmap_section(out, in, tables);
    spill_whole_output(page);
    group_sections(out, in, tables);
    spill_whole_output(page);
    runs_section(out, in, tables);
    spill_whole_output(page);

    // Every run of the page is in one of its groups.
    std::vector<std::size_t> group_of_run(in.runs->size(), 0);
    for (std::size_t g = 0; g < in.groups->size(); ++g) {
        for (const recorded_run* run : (*in.groups)[g].group->runs) {
            group_of_run[static_cast<std::size_t>(run - in.runs->data())] = g;
        }
    }
    append_run_data(page, in, tables, group_of_run);
    out += "<script>";
    out += REPORT_SCRIPT;
    out += "</script>\n</body>\n</html>\n";
}

} // namespace lorvenk::across_runs
