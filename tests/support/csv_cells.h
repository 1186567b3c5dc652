#pragma once

#include <string>
#include <vector>

// A CSV file read back, each cell found by its column's name in the header: tests read the
// records this way, so that a column added anywhere changes none of them.
struct csv_table {
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> rows; // after the header, cells unquoted

    // The cell of `column` in row `row` (from 0, after the header); fails the test and gives
    // "" for a column the header lacks or a row that is not there.
    std::string cell(std::size_t row, const std::string& column) const;
};

// The header and rows of `text`: lines ending in "\n", cells separated by commas, a cell in
// double quotes holding commas, line ends and doubled quotes.
csv_table read_csv(const std::string& text);
