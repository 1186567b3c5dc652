#include "outputs/frame_trace.h"

#include <cmath>

#include "run/frame_row.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

// Longest row: three columns of the frame plus five cells of up to 24 characters per band.
constexpr int ROW_CAPACITY = 64 + LORVENK_BAND_SLOTS * 5 * 24;

// A level cell: empty for an inactive frame and for a band whose bins are all 0.
int level_cell(char* at, std::size_t room, double dbfs) {
    if (std::isfinite(dbfs)) {
        return std::snprintf(at, room, ",%.6f", dbfs);
    }
    return std::snprintf(at, room, ",");
}

void write_row(frame_trace& trace, const char* row, int len) {
    if (trace.write_failed) {
        return;
    }
    if (len < 0 || std::fwrite(row, 1, static_cast<std::size_t>(len), trace.file) !=
                       static_cast<std::size_t>(len)) {
        trace.write_failed = true;
    }
}

} // namespace

bool start_frame_trace(frame_trace& trace, std::FILE* file, int bands, bool borrowed) {
    trace = frame_trace{file, bands, false, borrowed, false};
    char row[ROW_CAPACITY];
    int len = std::snprintf(row, sizeof row, "frame,time_s,active");
    for (int b = 0; b < bands; ++b) {
        len += std::snprintf(row + len, sizeof row - static_cast<std::size_t>(len),
                             ",ref_db_%d,proc_db_%d,gain_db_%d", b, b, b);
    }
    for (int b = 0; b < bands; ++b) {
        len += std::snprintf(row + len, sizeof row - static_cast<std::size_t>(len),
                             ",ref_dbfs_%d,proc_dbfs_%d", b, b);
    }
    row[len++] = '\n';
    write_row(trace, row, len);
    return !trace.write_failed;
}

void trace_frame(frame_trace& trace, const lorvenk_frame& frame) {
    frame_row r;
    row_of_frame(frame, trace.bands, r);
    trace.out_of_range = trace.out_of_range || !r.in_range;
    if (trace.write_failed || trace.out_of_range) {
        return;
    }
    char row[ROW_CAPACITY];
    // Frames are 20 ms long: the start time is frame / 50 s, exact in hundredths.
    const std::int32_t index = r.frame;
    int len = std::snprintf(row, sizeof row, "%ld,%ld.%02ld,%d", static_cast<long>(index),
                            static_cast<long>(index / 50), static_cast<long>(index % 50 * 2),
                            r.active ? 1 : 0);
    for (int b = 0; b < trace.bands; ++b) {
        const std::size_t room = sizeof row - static_cast<std::size_t>(len);
        if (!std::isnan(r.ref_db[b])) {
            len += std::snprintf(row + len, room, ",%.6f,%.6f,%.6f", r.ref_db[b], r.proc_db[b],
                                 r.gain_db[b]);
        } else {
            len += std::snprintf(row + len, room, ",,,");
        }
    }
    for (int b = 0; b < trace.bands; ++b) {
        len += level_cell(row + len, sizeof row - static_cast<std::size_t>(len), r.ref_dbfs[b]);
        len += level_cell(row + len, sizeof row - static_cast<std::size_t>(len), r.proc_dbfs[b]);
    }
    row[len++] = '\n';
    write_row(trace, row, len);
}

bool finish_frame_trace(frame_trace& trace) {
    bool ok = !trace.write_failed && std::fflush(trace.file) == 0 && std::ferror(trace.file) == 0;
    if (!trace.borrowed) {
        ok = std::fclose(trace.file) == 0 && ok;
    }
    trace.file = nullptr;
    return ok;
}

} // namespace lorvenk::outputs
