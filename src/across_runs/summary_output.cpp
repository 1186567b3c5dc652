#include "across_runs/summary_output.h"

#include <algorithm>

#include "across_runs/figure_text.h"
#include "across_runs/records_input.h"
#include "outputs/append_format.h"
#include "outputs/csv_record.h"
#include "outputs/json_record.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

namespace {

constexpr int COLUMNS = SUMMARY_COLUMN_COUNT;
constexpr const char* const* HEADER = SUMMARY_COLUMNS;
constexpr bool LEFT_ALIGNED[COLUMNS] = {true,  false, false, false, true,
                                        false, false, false, false, false};

using row = std::vector<std::string>;

std::string edge_text(double hz) {
    std::string out;
    append_format(out, "%.9g", hz);
    return out;
}

// The cells of one line, as text; `missing` stands for what does not exist.
row cells_of(const group_name& group, const figure_summary& s, const char* missing, bool shown) {
    row cells;
    cells.push_back(group.named ? (shown ? shown_text(group.text) : group.text) : missing);
    cells.push_back(std::to_string(s.band));
    cells.push_back(edge_text(s.low_hz));
    cells.push_back(edge_text(s.high_hz));
    cells.push_back(band_figure_name(s.figure));
    cells.push_back(std::to_string(s.runs));
    for (const double v : {s.mean, s.std, s.min, s.max}) {
        std::string cell;
        append_figure_text(cell, s.runs > 0, v, missing);
        cells.push_back(cell);
    }
    return cells;
}

// Characters, not bytes: a UTF-8 continuation byte takes no room of its own.
std::size_t width_of(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string aligned_table(const std::vector<row>& rows) {
    std::size_t width[COLUMNS] = {};
    for (const row& r : rows) {
        for (int c = 0; c < COLUMNS; ++c) {
            width[c] = std::max(width[c], width_of(r[static_cast<std::size_t>(c)]));
        }
    }
    std::string out;
    for (const row& r : rows) {
        for (int c = 0; c < COLUMNS; ++c) {
            const std::string& cell = r[static_cast<std::size_t>(c)];
            const std::string pad(width[c] - width_of(cell), ' ');
            if (c > 0) {
                out += "  ";
            }
            if (LEFT_ALIGNED[c]) {
                out += cell;
                if (c + 1 < COLUMNS) {
                    out += pad;
                }
            } else {
                out += pad + cell;
            }
        }
        out += '\n';
    }
    return out;
}

void append_json_line(std::string& out, const group_name& group, const figure_summary& s) {
    out += "{\"group\":";
    if (group.named) {
        append_json_string(out, group.text.c_str());
    } else {
        out += "null";
    }
    append_format(out, ",\"band\":%d,\"low_hz\":%.9g,\"high_hz\":%.9g,\"figure\":\"%s\"", s.band,
                  s.low_hz, s.high_hz, band_figure_name(s.figure));
    append_format(out, ",\"runs\":%d", s.runs);
    const char* const keys[] = {"mean", "std", "min", "max"};
    const double values[] = {s.mean, s.std, s.min, s.max};
    for (int k = 0; k < 4; ++k) {
        append_format(out, ",\"%s\":", keys[k]);
        append_json_figure(out, s.runs > 0, values[k]);
    }
    out += "}\n";
}

} // namespace

const char* const SUMMARY_COLUMNS[SUMMARY_COLUMN_COUNT] = {
    "group", "band", "low_hz", "high_hz", "figure", "runs", "mean", "std", "min", "max"};

std::vector<std::string> summary_cells(const group_name& group, const figure_summary& s) {
    return cells_of(group, s, "-", false);
}

std::string format_summary(const std::vector<summarised_group>& groups, summary_form form) {
    std::string out;
    if (form == summary_form::json) {
        for (const summarised_group& g : groups) {
            for (const figure_summary& s : g.figures) {
                append_json_line(out, g.group->name, s);
            }
        }
        return out;
    }
    std::vector<row> rows;
    rows.emplace_back(HEADER, HEADER + COLUMNS);
    const bool text = form == summary_form::text;
    for (const summarised_group& g : groups) {
        for (const figure_summary& s : g.figures) {
            rows.push_back(cells_of(g.group->name, s, text ? "-" : "", text));
        }
    }
    if (text) {
        return aligned_table(rows);
    }
    for (const row& r : rows) {
        for (std::size_t c = 0; c < r.size(); ++c) {
            if (c > 0) {
                out += ',';
            }
            append_csv_field(out, r[c].c_str());
        }
        out += '\n';
    }
    return out;
}

} // namespace lorvenk::across_runs
