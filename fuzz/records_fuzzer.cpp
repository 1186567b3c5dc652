// One line of a records file read back as summary, check and report read it. parse_record must
// refuse with a reason or fill a run whose texts hold no NUL byte; where the one-pass scan
// takes the line, parse_record must take it too, to the very same run.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "across_runs/record_reader.h"
#include "across_runs/record_scan.h"

using namespace lorvenk::across_runs;

namespace {

void require(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool same_figure(const recorded_figure& a, const recorded_figure& b) {
    return a.present == b.present && a.exists == b.exists &&
           (!a.exists || std::memcmp(&a.value, &b.value, sizeof a.value) == 0);
}

bool same_run(const recorded_run& a, const recorded_run& b) {
    if (a.tool != b.tool || a.version != b.version || a.reference != b.reference ||
        a.processed != b.processed || a.channel != b.channel ||
        std::memcmp(&a.fs, &b.fs, sizeof a.fs) != 0 || a.band_preset != b.band_preset ||
        a.tags.size() != b.tags.size() || a.bands.size() != b.bands.size()) {
        return false;
    }
    for (std::size_t t = 0; t < a.tags.size(); ++t) {
        if (a.tags[t].key != b.tags[t].key || a.tags[t].value != b.tags[t].value) {
            return false;
        }
    }
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const recorded_band& x = a.bands[i];
        const recorded_band& y = b.bands[i];
        if (x.band != y.band || std::memcmp(&x.low_hz, &y.low_hz, sizeof x.low_hz) != 0 ||
            std::memcmp(&x.high_hz, &y.high_hz, sizeof x.high_hz) != 0) {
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

bool without_nul(const std::string& text) {
    return text.find('\0') == std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    recorded_run parsed{};
    std::string reason;
    const bool taken = parse_record(line, parsed, reason);
    require(taken || !reason.empty());
    if (taken) {
        require(without_nul(parsed.reference) && without_nul(parsed.processed));
        for (const record_tag& tag : parsed.tags) {
            require(without_nul(tag.key) && without_nul(tag.value));
        }
        for (const recorded_band& band : parsed.bands) {
            require(band.band >= 0 && band.figure[0].present);
        }
    }
    recorded_run scanned{};
    if (scan_record(line, scanned)) {
        require(taken && same_run(scanned, parsed));
    }
    return 0;
}
