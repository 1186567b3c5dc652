#include "app/pair_list.h"

#include <cstring>

using namespace lorvenk::run;

namespace lorvenk::app {

namespace {

constexpr const char* NOT_A_PAIR =
    "expected a reference, a processed and optionally a VAD file, separated by tabs";
constexpr const char* STANDARD_INPUT = "standard input (-) cannot be a file of a listed pair";

run_fault line_fault(int line, const char* path, const char* detail) {
    run_fault f = fault_with_detail(fault::bad_pair_line, path, detail);
    f.values[0] = line;
    return f;
}

// The fields of one line, without its newline: two or three non-empty names.
run_fault read_line(const std::string& text, int number, const char* path,
                    std::vector<listed_pair>& pairs) {
    std::string fields[3];
    int count = 0;
    std::size_t start = 0;
    for (;;) {
        const std::size_t tab = text.find('\t', start);
        const std::size_t end = tab == std::string::npos ? text.size() : tab;
        if (count == 3 || end == start) {
            return line_fault(number, path, NOT_A_PAIR);
        }
        fields[count++] = text.substr(start, end - start);
        if (tab == std::string::npos) {
            break;
        }
        start = tab + 1;
    }
    if (count < 2 || text.find('\0') != std::string::npos) {
        return line_fault(number, path, NOT_A_PAIR);
    }
    for (int f = 0; f < count; ++f) {
        if (fields[f] == "-") {
            return line_fault(number, path, STANDARD_INPUT);
        }
    }
    pairs.push_back({number, std::move(fields[0]), std::move(fields[1]), std::move(fields[2])});
    return NO_FAULT;
}

} // namespace

run_fault parse_pair_list(const std::string& text, const char* path,
                          std::vector<listed_pair>& pairs) {
    pairs.clear();
    int number = 0;
    for (std::size_t start = 0; start < text.size();) {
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
