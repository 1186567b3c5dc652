#include "app/pair_list.h"

#include <cstring>

using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

namespace {

constexpr const char* NOT_A_PAIR =
    "expected a reference, a processed and optionally a VAD file, separated by tabs";
constexpr const char* BAD_TAG =
    "a tag column takes KEY=VALUE, a KEY of letters, digits, _ and -, a VALUE without a newline";
constexpr const char* REPEATED_TAG = "a tag key given twice on the line";
constexpr const char* STANDARD_INPUT = "standard input (-) cannot be a file of a listed pair";

run_fault line_fault(int line, const char* path, const char* detail) {
    run_fault f = fault_with_detail(fault::bad_pair_line, path, detail);
    f.values[0] = line;
    return f;
}

// A tag column: KEY=VALUE as --tag takes it, its key not yet given on the line.
const char* tag_column_fault(const std::string& field, const std::vector<run_tag>& tags) {
    const std::size_t equals = field.find('=');
    if (equals == std::string::npos || !is_tag_key(field.substr(0, equals)) ||
        !is_tag_value(field.substr(equals + 1))) {
        return BAD_TAG;
    }
    for (const run_tag& tag : tags) {
        if (field.compare(0, equals, tag.key) == 0 && tag.key.size() == equals) {
            return REPEATED_TAG;
        }
    }
    return nullptr;
}

// The fields of one line, without its newline: two or three non-empty names, then tags.
run_fault read_line(const std::string& text, int number, const char* path,
                    std::vector<listed_pair>& pairs) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        const std::size_t end = tab == std::string::npos ? text.size() : tab;
        if (end == start) {
            return line_fault(number, path, NOT_A_PAIR);
        }
        fields.push_back(text.substr(start, end - start));
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    if (fields.size() < 2 || text.find('\0') != std::string::npos) {
        return line_fault(number, path, NOT_A_PAIR);
    }
    for (std::size_t f = 0; f < 2; ++f) {
        if (fields[f] == "-") {
            return line_fault(number, path, STANDARD_INPUT);
        }
    }
    listed_pair pair{number, std::move(fields[0]), std::move(fields[1]), std::string(), {}, {}};
    if (fields.size() > 2 && fields[2] != "-") { // "-": no flag file, tags may follow
        pair.flags = std::move(fields[2]);
    }
    for (std::size_t f = 3; f < fields.size(); ++f) {
        const char* fault_text = tag_column_fault(fields[f], pair.tags);
        if (fault_text != nullptr) {
            return line_fault(number, path, fault_text);
        }
        const std::size_t equals = fields[f].find('=');
        pair.tags.push_back(run_tag{fields[f].substr(0, equals), fields[f].substr(equals + 1)});
        pair.tag_words.push_back(std::move(fields[f]));
    }
    pairs.push_back(std::move(pair));
    return NO_FAULT;
}

} // namespace

run_fault parse_pair_list(const std::string& text, const char* path,
                          std::vector<listed_pair>& pairs) {
    pairs.clear();
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
        // Skipped lines count too, so the number is the line's true place in the list.
        ++number;
        std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        if (end == std::string::npos) {
            end = text.size();
        }
        if (end > start && text[end - 1] == '\r') {
            --end;
        }
        if (end > start && text[start] != '#') {
            const run_fault f = read_line(text.substr(start, end - start), number, path, pairs);
            if (f.kind != fault::none) {
                return f;
            }
        }
        start = next;
    }
    return NO_FAULT;
}

run_fault read_pair_list(std::FILE* in, const char* path, std::vector<listed_pair>& pairs) {
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, in);
        text.append(buffer, n);
        // A short read means end of file or an error; ferror below tells them apart.
        if (n < sizeof buffer) {
            break;
        }
    }
    if (std::ferror(in) != 0) {
        return fault_of(fault::read_pairs, path);
    }
    return parse_pair_list(text, path, pairs);
}

} // namespace lorvenk::app
