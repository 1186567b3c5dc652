#include "across_runs/records_input.h"

#include <cstdio>

#include "across_runs/record_reader.h"
#include "outputs/append_format.h"
#include "readers/owned_file.h"

using namespace lorvenk::readers;
using namespace lorvenk::outputs;

namespace lorvenk::across_runs {

std::string records_file_name(const std::string& source) {
    return source == "-" ? std::string("standard input") : shown_text(source);
}

bool read_records_files(const std::vector<const char*>& paths, std::vector<recorded_run>& runs,
                        std::string& message) {
    for (const char* path : paths) {
        const std::string source = path;
        const bool from_stdin = source == "-";
        const owned_file opened(from_stdin ? nullptr : std::fopen(path, "rb"));
        std::FILE* file = from_stdin ? stdin : opened.get();
        if (file == nullptr) {
            message = "Error opening records file: " + shown_text(source) + " !!\n";
            return false;
        }
        const records_outcome outcome = read_records(file, source, runs);
        switch (outcome.status) {
        case records_read::complete:
            continue;
        case records_read::read_error:
            message = "Error reading records file: " + records_file_name(source) + " !!\n";
            return false;
        case records_read::malformed:
            message = "Malformed record in " + records_file_name(source) + ", line " +
                      std::to_string(outcome.line) + ": " + shown_text(outcome.reason) + " !!\n";
            return false;
        }
    }
    return true;
}

std::string record_place(const recorded_run& run) {
    return records_file_name(run.source) + ", line " + std::to_string(run.line);
}

std::string shown_text(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            append_format(out, "\\x%02x", static_cast<unsigned>(byte));
        } else {
            out += c;
        }
    }
    return out;
}

bool standard_input_once(const std::vector<const char*>& paths) {
    int named = 0;
    for (const char* path : paths) {
        named += path[0] == '-' && path[1] == '\0' ? 1 : 0;
    }
    return named <= 1;
}

} // namespace lorvenk::across_runs
