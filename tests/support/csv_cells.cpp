#include "csv_cells.h"

#include <gtest/gtest.h>

std::string csv_table::cell(std::size_t row, const std::string& column) const {
    for (std::size_t c = 0; c < columns.size(); ++c) {
        if (columns[c] == column) {
            if (row >= rows.size() || c >= rows[row].size()) {
                ADD_FAILURE() << "no cell " << column << " in row " << row;
                return "";
            }
            return rows[row][c];
        }
    }
    ADD_FAILURE() << "no column " << column;
    return "";
}

csv_table read_csv(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> cells;
    std::string cell;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else if (c == '\n') {
            cells.push_back(cell);
            cell.clear();
            lines.push_back(cells);
            cells.clear();
        } else {
            cell += c;
        }
    }
    EXPECT_TRUE(cell.empty() && cells.empty() && !quoted) << "a CSV text without its last line end";
    csv_table table;
    if (!lines.empty()) {
        table.columns = lines[0];
        table.rows.assign(lines.begin() + 1, lines.end());
    }
    return table;
}
