// A whole records file read as summary, check and report read it (in parts, on threads where
// it is long), on arbitrary bytes. Whatever the bytes, the file gives exactly what its lines
// give one by one through parse_record: the same runs to the bit, in order, with their line
// numbers, blank lines passed over; or those before the first line refused, and that line's
// number and reason. (One line alone is the records target's.)

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "across_runs/record_reader.h"

using namespace lorvenk::across_runs;

namespace {

void check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

bool same_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_figure(const recorded_figure& a, const recorded_figure& b) {
    return a.present == b.present && a.exists == b.exists &&
           (!a.exists || same_bits(a.value, b.value));
}

bool same_run(const recorded_run& a, const recorded_run& b) {
    if (a.tool != b.tool || a.version != b.version || a.reference != b.reference ||
        a.processed != b.processed || a.channel != b.channel || !same_bits(a.fs, b.fs) ||
        a.band_preset != b.band_preset || a.tags.size() != b.tags.size() ||
        a.bands.size() != b.bands.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.tags.size(); ++i) {
        if (a.tags[i].key != b.tags[i].key || a.tags[i].value != b.tags[i].value) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const recorded_band& x = a.bands[i];
        const recorded_band& y = b.bands[i];
        if (x.band != y.band || !same_bits(x.low_hz, y.low_hz) ||
            !same_bits(x.high_hz, y.high_hz)) {
            return false;
        }
        for (int f = 0; f < band_figure_count(); ++f) {
            if (!same_figure(x.figure[f], y.figure[f])) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    // The lines one by one.
    std::vector<recorded_run> expected;
    long refused_line = 0;
    std::string refused_reason;
    long number = 0;
    for (std::size_t at = 0; at < text.size() && refused_line == 0;) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        ++number;
        at = end + 1;
        if (line.find_first_not_of(" \t\r") == std::string::npos) {
            continue;
        }
        recorded_run run{};
        std::string reason;
        if (parse_record(line, run, reason)) {
            run.line = number;
            expected.push_back(run);
        } else {
            refused_line = number;
            refused_reason = reason;
        }
    }
    // The file read whole.
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr) {
        return 0; // fmemopen refuses an empty buffer on some systems
    }
    std::vector<recorded_run> runs;
    const records_outcome outcome = read_records(file, "fuzz.jsonl", runs);
    std::fclose(file);
    check(outcome.status == (refused_line > 0 ? records_read::malformed : records_read::complete));
    if (refused_line > 0) {
        check(outcome.line == refused_line && outcome.reason == refused_reason);
    }
    check(runs.size() == expected.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        check(runs[i].source == "fuzz.jsonl" && runs[i].line == expected[i].line);
        check(same_run(runs[i], expected[i]));
    }
    return 0;
}
