// The whole measurement on arbitrary bytes, through the C interface: creation, the flags and
// both signals fed in pieces, the per-frame outputs and the results entry. Input layout:
//   byte 0        bits 0-1: rate (8000, 16000, 32000, 48000); bit 2: flags are given;
//                 bit 3: the band table is edited (count and edges follow the lengths)
//                 bit 4: the per-frame outputs run too (the trace and the picture)
//                 bits 5-7: the piece size (1, 7, 64, 999, a frame, a frame + 1, 3 frames - 1, all)
//   bytes 1-2     reference length in bytes, little-endian (cut to what is there)
//   bytes 3-4     processed length in bytes, likewise
//   [edited table: 1 byte edge count (at most 25), then that many 16-bit edges in Hz]
//   then the reference bytes, the processed bytes, and the rest as the flags.
// Besides staying within its memory, a measurement must agree with what the lengths and the
// flags decide: how many frame pairs are read and analysed, whether a flag runs out, how many
// bands are listed, no band total that is not finite and positive, one trace row per frame
// pair told; and fed in pieces it must give the bits of one feed.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lorvenk/lorvenk.h"
#include "outputs/frame_outputs.h"
#include "outputs/gain_picture.h"
#include "outputs/results_entry.h"
#include "outputs/run_record.h"
#include "run/measured_bands.h"

using namespace lorvenk::run;
using namespace lorvenk::outputs;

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

std::vector<std::int16_t> items_of(const std::uint8_t* bytes, std::size_t len) {
    std::vector<std::int16_t> items(len / 2);
    if (!items.empty()) {
        std::memcpy(items.data(), bytes, items.size() * 2);
    }
    return items;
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

// Feeds `count` samples of both signals in pieces of `piece`; the first error ends it.
lorvenk_error feed_in_pieces(lorvenk_measurement* m, const std::vector<std::int16_t>& ref,
                             const std::vector<std::int16_t>& proc, std::size_t count,
                             std::size_t piece) {
    for (std::size_t at = 0; at < count; at += piece) {
        const lorvenk_error error =
            lorvenk_feed(m, ref.data() + at, proc.data() + at, std::min(piece, count - at));
        if (error != LORVENK_OK) {
            return error;
        }
    }
    return LORVENK_OK;
}

bool same_bits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}
bool same_double_bits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// No band holds more than all of a full-scale square wave: +3.01 dBFS.
bool is_level(double dbfs) {
    return std::isnan(dbfs) || dbfs < 3.02;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    byte_cursor in{data, size, 0};
    const unsigned config = in.take_byte();
    const int rate_index = static_cast<int>(config & 3u);
    const bool with_flags = (config & 4u) != 0;
    const bool edited_table = (config & 8u) != 0;
    const bool with_outputs = (config & 16u) != 0;
    const unsigned piece_choice = config >> 5;
    std::size_t ref_len = in.take_u16();
    std::size_t proc_len = in.take_u16();

    float edges[LORVENK_BAND_SLOTS] = {};
    int edge_count = 0;
    if (edited_table) {
        edge_count = static_cast<int>(in.take_byte() % (LORVENK_BAND_SLOTS + 1));
        for (int j = 0; j < edge_count; ++j) {
            edges[j] = static_cast<float>(in.take_u16());
        }
    }
    const std::vector<std::int16_t> ref = items_of(in.take(ref_len), ref_len);
    const std::vector<std::int16_t> proc = items_of(in.take(proc_len), proc_len);
    std::size_t flag_len = in.left();
    const std::uint8_t* flag_bytes = in.take(flag_len);
    const std::vector<std::int16_t> flags = items_of(flag_bytes, flag_len);

    lorvenk_measurement* whole = nullptr;
    lorvenk_measurement* pieces = nullptr;
    lorvenk_fault fault{};
    const float* table = edited_table ? edges : nullptr;
    if (lorvenk_create(RATES[rate_index], table, edge_count, with_flags, &whole, &fault) !=
        LORVENK_OK) {
        require(edited_table && whole == nullptr && fault.error != LORVENK_OK);
        return 0;
    }
    require(lorvenk_create(RATES[rate_index], table, edge_count, with_flags, &pieces, nullptr) ==
            LORVENK_OK);
    const auto frame_len = static_cast<std::size_t>(lorvenk_frame_length(whole));
    const std::size_t piece_sizes[8] = {
        1, 7, 64, 999, frame_len, frame_len + 1, 3 * frame_len - 1, SIZE_MAX};
    const std::size_t piece = piece_sizes[piece_choice];

    frame_outputs outputs{nullptr, nullptr};
    char* trace_text = nullptr;
    std::size_t trace_len = 0;
    const int reached = lorvenk_bands_reached(whole);
    frame_trace trace{};
    const auto series = std::make_unique<gain_series>();
    if (with_outputs) {
        std::FILE* trace_file = open_memstream(&trace_text, &trace_len);
        require(trace_file != nullptr);
        require(start_frame_trace(trace, trace_file, reached));
        start_gain_series(*series, reached);
        outputs = frame_outputs{&trace, series.get()};
        require(lorvenk_set_frame_callback(pieces, note_frame_in_outputs, &outputs) == LORVENK_OK);
    }
    if (with_flags) {
        require(lorvenk_feed_flags(whole, flags.data(), flags.size()) == LORVENK_OK);
        require(lorvenk_feed_flags(pieces, flags.data(), flags.size()) == LORVENK_OK);
    }
    const std::size_t count = std::min(ref.size(), proc.size());
    const lorvenk_error error = lorvenk_feed(whole, ref.data(), proc.data(), count);
    require(feed_in_pieces(pieces, ref, proc, count, piece) == error);

    // What the lengths and flags decide.
    const std::size_t pairs = count / frame_len;
    std::size_t pairs_read = pairs;
    std::size_t active = pairs;
    lorvenk_error expected = LORVENK_OK;
    if (with_flags) {
        if (flags.size() < pairs) {
            expected = LORVENK_ERROR_MISSING_FLAG;
            pairs_read = flags.size();
        }
        active = 0;
        for (std::size_t i = 0; i < std::min(pairs, flags.size()); ++i) {
            active += flags[i] != 0 ? 1 : 0;
        }
    }
    require(error == expected);
    std::int32_t frames_read = -1;
    std::int32_t frames_analysed = -1;
    require(lorvenk_get_frames(pieces, &frames_read, &frames_analysed) == LORVENK_OK);
    require(static_cast<std::size_t>(frames_read) == pairs_read);
    require(static_cast<std::size_t>(frames_analysed) == active);

    const measured_bands bands = read_measured_bands(pieces);
    const measured_bands one_feed = read_measured_bands(whole);
    require(bands.listed == one_feed.listed && bands.reached == reached);
    for (int b = 0; b < bands.listed; ++b) {
        const lorvenk_band& band = bands.band[b];
        require(std::isfinite(band.ref_total) && band.ref_total > 0.0f);
        require(std::isfinite(band.proc_total) && band.proc_total > 0.0f);
        require(same_bits(band.ref_total, one_feed.band[b].ref_total));
        require(same_bits(band.proc_total, one_feed.band[b].proc_total));
        const lorvenk_band_detail& d = bands.detail[b];
        require(std::isfinite(d.ratio_precise) && d.ratio_precise > 0.0);
        require(std::isfinite(d.gain_db_precise));
        require(is_level(d.ref_level_dbfs) && is_level(d.proc_level_dbfs));
        require(d.ref_floor_frames >= 0 && d.ref_floor_frames <= frames_analysed);
        require(same_double_bits(d.ratio_precise, one_feed.detail[b].ratio_precise));
        require(same_double_bits(d.ref_level_dbfs, one_feed.detail[b].ref_level_dbfs) ||
                (std::isnan(d.ref_level_dbfs) && std::isnan(one_feed.detail[b].ref_level_dbfs)));
        require(d.ref_floor_frames == one_feed.detail[b].ref_floor_frames);
    }
    if (active == 0) {
        require(bands.listed == 0);
    } else if (!edited_table) {
        require(bands.listed == SHIPPED_BANDS_AT_RATE[rate_index]);
    } else {
        require(bands.listed >= 1);
    }

    if (with_outputs) {
        require(finish_frame_trace(trace));
        // The header, then a row per frame pair told (not the one whose flag was missing).
        require(count_lines(trace_text, trace_len) == 1 + pairs_read);
        std::free(trace_text);
        if (error == LORVENK_OK) {
            const run_record run{"ref<&>.raw",
                                 "proc\x01\xff.raw",
                                 with_flags ? "f.vad" : nullptr,
                                 RATES[rate_index],
                                 0,
                                 false,
                                 0};
            const std::string svg = format_gain_picture(run, *series, bands);
            require(svg.find("</svg>") != std::string::npos);
            require(svg.find("nan") == std::string::npos);
        }
    }

    if (error == LORVENK_OK) {
        const char* const argv[] = {"lorvenk", nullptr};
        const std::string entry = format_results_entry(1, argv, with_flags, bands, delay_note{});
        require(count_band_lines(entry) == bands.listed);
        require(entry.find("nan") == std::string::npos && entry.find("inf") == std::string::npos);
    }
    lorvenk_destroy(whole);
    lorvenk_destroy(pieces);
    return 0;
}
