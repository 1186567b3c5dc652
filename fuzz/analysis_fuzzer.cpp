// The whole analysis on arbitrary bytes: set-up, the frame loop over in-memory reference,
// processed and flag streams, and the results entry. Input layout:
//   byte 0        bits 0-1: rate (8000, 16000, 32000, 48000); bit 2: a flag stream is given;
//                 bit 3: the band table is edited (count and edges follow the lengths)
//                 bit 4: the per-frame outputs run too (the trace and the picture)
//   bytes 1-2     reference length in bytes, little-endian (cut to what is there)
//   bytes 3-4     processed length in bytes, likewise
//   [edited table: 1 byte edge count (at most 25), then that many 16-bit edges in Hz]
//   then the reference bytes, the processed bytes, and the rest as the flag stream.
// Besides staying within its memory, a run must agree with what the lengths and the flags
// decide: how many frame pairs are read and analysed, how the loop ends, how many bands the
// entry lists, no band total that is not finite and positive, and one trace row per frame
// pair that the loop reports.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis/analysis_params.h"
#include "analysis/band_table.h"
#include "analysis/frame_loop.h"
#include "analysis/sample_reader.h"
#include "report/band_ratio.h"
#include "report/frame_outputs.h"
#include "report/gain_picture.h"
#include "report/results_entry.h"

namespace {

constexpr float RATES[4] = {8000.0f, 16000.0f, 32000.0f, 48000.0f};
constexpr int SHIPPED_BANDS_AT_RATE[4] = {1, 2, 3, 4};

struct byte_cursor {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t pos;

    std::size_t left() const { return size - pos; }
    unsigned take_byte() { return pos < size ? data[pos++] : 0u; }
    unsigned take_u16() {
        const unsigned lo = take_byte();
        return lo | (take_byte() << 8);
    }
    const std::uint8_t* take(std::size_t& len) {
        if (len > left()) {
            len = left();
        }
        const std::uint8_t* start = data + pos;
        pos += len;
        return start;
    }
};

void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

std::FILE* open_bytes(const std::uint8_t* bytes, std::size_t len) {
    // A read-only stream never writes through the pointer.
    static std::uint8_t no_bytes[1];
    void* buffer = len == 0 ? no_bytes : const_cast<std::uint8_t*>(bytes);
    std::FILE* f = fmemopen(buffer, len, "rb");
    require(f != nullptr);
    return f;
}

int count_band_lines(const std::string& entry) {
    int lines = 0;
    for (std::size_t at = entry.find("critical band"); at != std::string::npos;
         at = entry.find("critical band", at + 1)) {
        ++lines;
    }
    return lines;
}

std::size_t count_lines(const char* text, std::size_t len) {
    return static_cast<std::size_t>(std::count(text, text + len, '\n'));
}

sample_reader reference_reader;
sample_reader processed_reader;
sample_reader flag_reader;
analysis_params params;
frame_trace trace;
gain_series series;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_cursor in{data, size, 0};
    const unsigned config = in.take_byte();
    const int rate_index = static_cast<int>(config & 3u);
    const bool with_flags = (config & 4u) != 0;
    const bool edited_table = (config & 8u) != 0;
    const bool with_outputs = (config & 16u) != 0;
    std::size_t ref_len = in.take_u16();
    std::size_t proc_len = in.take_u16();

    band_table bands = shipped_band_table();
    if (edited_table) {
        bands = band_table{};
        const unsigned count = in.take_byte() % (BAND_SLOTS + 1);
        for (unsigned j = 0; j < count; ++j) {
            bands.edges[j] = static_cast<float>(in.take_u16());
        }
    }
    const std::uint8_t* ref_bytes = in.take(ref_len);
    const std::uint8_t* proc_bytes = in.take(proc_len);
    std::size_t flag_len = in.left();
    const std::uint8_t* flag_bytes = in.take(flag_len);

    if (setup_analysis(RATES[rate_index], bands, params).status != setup_status::ok) {
        require(edited_table);
        return 0;
    }

    std::FILE* ref = open_bytes(ref_bytes, ref_len);
    std::FILE* proc = open_bytes(proc_bytes, proc_len);
    std::FILE* flags = with_flags ? open_bytes(flag_bytes, flag_len) : nullptr;
    open_sample_reader(reference_reader, ref);
    open_sample_reader(processed_reader, proc);
    frame_sources sources{&reference_reader, &processed_reader, nullptr, nullptr, nullptr};
    if (flags != nullptr) {
        open_sample_reader(flag_reader, flags);
        sources.flags = &flag_reader;
    }
    frame_outputs outputs{nullptr, nullptr};
    frame_observer observer{};
    char* trace_text = nullptr;
    std::size_t trace_len = 0;
    if (with_outputs) {
        std::FILE* trace_file = open_memstream(&trace_text, &trace_len);
        require(trace_file != nullptr);
        const int reached = params.geometry.bands_reached;
        require(start_frame_trace(trace, trace_file, reached));
        start_gain_series(series, reached);
        outputs = frame_outputs{&trace, &series};
        observer = observer_of(outputs);
        sources.observer = &observer;
    }
    band_totals totals{};
    frame_counts counts{};
    const loop_status status = run_frame_loop(params, bands, sources, totals, counts);

    // What the lengths and flags decide.
    const std::size_t frame_bytes = 2u * params.frame_len;
    const std::size_t pairs = std::min(ref_len / frame_bytes, proc_len / frame_bytes);
    std::size_t pairs_read = pairs;
    std::size_t active = pairs;
    loop_status expected = loop_status::complete;
    if (with_flags) {
        const std::size_t flag_count = flag_len / 2;
        if (flag_count < pairs) {
            expected = loop_status::missing_flag;
            pairs_read = flag_count + 1;
        }
        active = 0;
        for (std::size_t i = 0; i < std::min(pairs, flag_count); ++i) {
            active += (flag_bytes[2 * i] | flag_bytes[2 * i + 1]) != 0 ? 1 : 0;
        }
    }
    require(status == expected);
    require(static_cast<std::size_t>(counts.frames_read) == pairs_read);
    require(static_cast<std::size_t>(counts.frames_analysed) == active);

    require(totals.ref_energy[BAND_SLOTS] == 0.0f && totals.proc_energy[BAND_SLOTS] == 0.0f);
    const int listed = listed_band_count(totals);
    for (int b = 0; b < listed; ++b) {
        require(std::isfinite(totals.ref_energy[b]) && totals.ref_energy[b] > 0.0f);
        require(std::isfinite(totals.proc_energy[b]) && totals.proc_energy[b] > 0.0f);
    }
    if (active == 0) {
        require(listed == 0);
    } else if (!edited_table) {
        require(listed == SHIPPED_BANDS_AT_RATE[rate_index]);
    } else {
        require(listed >= 1);
    }

    if (with_outputs) {
        require(finish_frame_trace(trace));
        // The header, then a row per frame pair told (not the one whose flag was missing).
        const std::size_t told = status == loop_status::complete ? pairs_read : pairs_read - 1;
        require(count_lines(trace_text, trace_len) == 1 + told);
        std::free(trace_text);
        if (status == loop_status::complete) {
            const std::string svg = format_gain_picture(series, totals, bands);
            require(svg.find("</svg>") != std::string::npos);
            require(svg.find("nan") == std::string::npos);
        }
    }

    if (status == loop_status::complete) {
        const char* const argv[] = {"lorvenk", nullptr};
        const std::string entry = format_results_entry(1, argv, with_flags, totals, bands);
        require(count_band_lines(entry) == listed);
        require(entry.find("nan") == std::string::npos && entry.find("inf") == std::string::npos);
    }

    std::fclose(ref);
    std::fclose(proc);
    if (flags != nullptr) {
        std::fclose(flags);
    }
    return 0;
}
