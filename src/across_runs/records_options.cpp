#include "across_runs/records_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "across_runs/recorded_run.h"
#include "outputs/file_identity.h"
#include "outputs/replaced_file.h"
#include "outputs/run_tags.h"

using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

const char* const GROUPING_FAULT = "Incorrect group specified: --by takes a tag name (letters, "
                                   "digits, _ and -) or processed-folder.";
const char* const TOLERANCE_FAULT = "Incorrect tolerance specified: --tolerance takes dB of 0 "
                                    "or more, one for all bands or a list, 0.1,0.1,0.5,1.";
const char* const KEY_FAULT =
    "Incorrect key specified: --key takes parts separated by commas, each reference, "
    "processed, processed-name or channel, and last, optionally, tags:NAME,... with tag names "
    "of letters, digits, _ and -.";

std::string figure_fault() {
    return "Incorrect figure specified: --figure takes " + band_figure_choices(false) + ".";
}

std::string figure_help(const char* lead) {
    constexpr std::size_t WIDTH = 90;
    const std::string indent(29, ' ');
    std::string out = "    --figure NAME          - ";
    std::size_t line_start = 0;
    const std::string text = lead + band_figure_choices(true);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string word = text.substr(at, end - at);
        const bool first_on_line = out.size() - line_start == indent.size();
        if (!first_on_line && out.size() - line_start + 1 + word.size() > WIDTH) {
            out += "\n" + indent;
            line_start = out.size() - indent.size();
        } else if (!first_on_line) {
            out += ' ';
        }
        out += word;
        at = end + 1;
    }
    return out + "\n";
}

bool is_tag_name(const char* text) {
    return is_tag_key(text);
}

bool read_grouping(const char* value, grouping_list& by) {
    if (std::strcmp(value, "processed-folder") == 0) {
        by.push_back(grouping{grouping_kind::processed_folder, std::string()});
        return true;
    }
    if (!is_tag_name(value)) {
        return false;
    }
    by.push_back(grouping{grouping_kind::tag, value});
    return true;
}

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The length of the decimal number at `p`: digits with an optional fraction, or a fraction,
// then an optional exponent; 0 where none starts there. No sign, no hexadecimal, no "inf".
std::size_t decimal_length(const char* p) {
    std::size_t n = 0;
    std::size_t digits = 0;
    for (; is_digit(p[n]); ++n) {
        ++digits;
    }
    if (p[n] == '.') {
        for (++n; is_digit(p[n]); ++n) {
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (p[n] == 'e' || p[n] == 'E') {
        std::size_t e = n + 1;
        if (p[e] == '+' || p[e] == '-') {
            ++e;
        }
        if (is_digit(p[e])) {
            for (n = e; is_digit(p[n]); ++n) {
            }
        }
    }
    return n;
}

} // namespace

bool read_tolerances(const char* text, std::vector<double>& out) {
    out.clear();
    const char* p = text;
    while (true) {
        const std::size_t length = decimal_length(p);
        if (length == 0 || (p[length] != ',' && p[length] != '\0')) {
            return false;
        }
        // A number too small for a double reads as the nearest one (5e-324, or 0); one too
        // large is no tolerance.
        const double value = std::strtod(p, nullptr);
        if (!std::isfinite(value)) {
            return false;
        }
        out.push_back(value);
        if (p[length] == '\0') {
            return true;
        }
        p += length + 1;
    }
}

namespace {

// The identity of a regular file as named; false where there is none (a missing file, a
// terminal or a pipe, which nothing replaces).
bool identity_named(const char* path, int standard_fd, file_identity& id) {
    const bool standard = std::strcmp(path, "-") == 0;
    struct stat st {};
    if ((standard ? ::fstat(standard_fd, &st) : ::stat(path, &st)) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    return standard ? identity_of_descriptor(standard_fd, id) : identity_of_path(path, id);
}

} // namespace

std::string input_clash(const char* output, const std::vector<const char*>& inputs,
                        const char* what) {
    file_identity out{};
    if (!identity_named(output, 1, out) || !out.exists) {
        return std::string();
    }
    for (const char* input : inputs) {
        file_identity in{};
        if (identity_named(input, 0, in) && in.exists && same_file(in, out)) {
            const std::string read = std::strcmp(input, "-") == 0 ? "standard input" : input;
            if (std::strcmp(output, "-") == 0) {
                return "Standard output is a records file it reads: " + read;
            }
            return std::string(what) + " would replace a records file: " + output +
                   (output == read ? "" : " (the same file as " + read + ")");
        }
    }
    return std::string();
}

namespace {

// The text handed to the file at once: large enough that writes are few, small beside the
// file.
constexpr std::size_t SPILL_BYTES = 1 << 20;

void write_text(whole_output& out) {
    if (!out.text.empty() && !out.failed) {
        out.failed = std::fwrite(out.text.data(), 1, out.text.size(), out.file) != out.text.size();
    }
    out.text.clear();
}

} // namespace

bool open_whole_output(const char* path, whole_output& out) {
    out.text.clear();
    out.failed = false;
    out.replacement = replaced_file{};
    out.to_stdout = std::strcmp(path, "-") == 0;
    if (out.to_stdout) {
        out.file = stdout;
        return true;
    }
    struct stat st {};
    const bool regular_or_missing = ::stat(path, &st) != 0 || S_ISREG(st.st_mode);
    out.file = regular_or_missing && way_to_replace(path, -1) == replace_way::whole
                   ? open_replacement(out.replacement, path)
                   : std::fopen(path, "w");
    return out.file != nullptr;
}

void spill_whole_output(whole_output& out) {
    if (out.file != nullptr && out.text.size() >= SPILL_BYTES) {
        write_text(out);
    }
}

bool close_whole_output(whole_output& out) {
    write_text(out);
    if (out.to_stdout) {
        return !out.failed && std::fflush(stdout) == 0;
    }
    const bool closed = std::fclose(out.file) == 0;
    out.file = nullptr;
    if (out.failed || !closed) {
        discard_replacements();
        return false;
    }
    return commit_replacement(out.replacement);
}

bool write_whole_output(const char* path, const std::string& bytes) {
    whole_output out{};
    if (!open_whole_output(path, out)) {
        return false;
    }
    out.failed = std::fwrite(bytes.data(), 1, bytes.size(), out.file) != bytes.size();
    return close_whole_output(out);
}

} // namespace lorvenk::across_runs
