// The records reader that summary, check and report use, on arbitrary bytes as a records
// file. Whatever the bytes: every line that the one-pass scan takes is a record that the JSON
// parse takes too, with the same fields to the bit; a file read whole holds records with the
// default figure each, in line order; nothing reads past the input.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "across_runs/record_reader.h"
#include "across_runs/record_scan.h"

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
    // Line by line: the scan's records are the parse's.
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        const std::string line = text.substr(at, end - at);
        recorded_run scanned{};
        recorded_run parsed{};
        std::string reason;
        const bool parses = parse_record(line, parsed, reason);
        check(parses || !reason.empty());
        if (scan_record(std::string_view(line), scanned)) {
            check(parses);
            check(same_run(scanned, parsed));
        }
        if (parses) {
            check(!parsed.bands.empty() ? parsed.bands[0].figure[0].present : true);
        }
        at = end + 1;
    }
    // The whole file, as a command reads it.
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr) {
        return 0; // fmemopen refuses an empty buffer on some systems
    }
    std::vector<recorded_run> runs;
    const records_outcome outcome = read_records(file, "fuzz.jsonl", runs);
    std::fclose(file);
    check(outcome.status != records_read::read_error);
    if (outcome.status == records_read::complete) {
        long line = 0;
        for (const recorded_run& run : runs) {
            check(run.line > line && run.source == "fuzz.jsonl");
            line = run.line;
            for (const recorded_band& band : run.bands) {
                check(band.figure[0].present);
            }
        }
    } else {
        check(outcome.line >= 1 && !outcome.reason.empty());
    }
    return 0;
}
