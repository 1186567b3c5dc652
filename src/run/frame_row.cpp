#include "run/frame_row.h"

#include <cmath>
#include <limits>
#include <new>

#include "run/frame_level.h"

namespace lorvenk::run {

void row_of_frame(const lorvenk_frame& frame, int bands, frame_row& row) {
    constexpr double missing = std::numeric_limits<double>::quiet_NaN();
    row.frame = frame.index;
    row.active = frame.active != 0;
    row.in_range = true;
    for (int b = 0; b < bands; ++b) {
        if (row.active && b < frame.bands) {
            // One mean that is not finite clears the flag for the whole row, and later bands
            // cannot set it again. An inactive pair keeps it true, as its means are not looked at.
            row.in_range = row.in_range && std::isfinite(frame.ref_means[b]) &&
                           std::isfinite(frame.proc_means[b]);
            row.ref_db[b] = frame_level_db(frame.ref_means[b]);
            row.proc_db[b] = frame_level_db(frame.proc_means[b]);
            row.gain_db[b] = row.proc_db[b] - row.ref_db[b];
            row.ref_dbfs[b] = std::isfinite(frame.ref_dbfs[b]) ? frame.ref_dbfs[b] : missing;
            row.proc_dbfs[b] = std::isfinite(frame.proc_dbfs[b]) ? frame.proc_dbfs[b] : missing;
        } else {
            row.ref_db[b] = missing;
            row.proc_db[b] = missing;
            row.gain_db[b] = missing;
            row.ref_dbfs[b] = missing;
            row.proc_dbfs[b] = missing;
        }
    }
}

void keep_frame_row(void* context, const lorvenk_frame* frame) {
    auto& rows = *static_cast<frame_rows*>(context);
    // A failed push can leave the vectors with different lengths, so later pairs are dropped
    // rather than stored out of step.
    if (rows.out_of_memory) {
        return;
    }
    frame_row row;
    row_of_frame(*frame, rows.bands, row);
    try {
        rows.active.push_back(row.active ? 1 : 0);
        for (int b = 0; b < rows.bands; ++b) {
            rows.ref_db.push_back(row.ref_db[b]);
            rows.proc_db.push_back(row.proc_db[b]);
            rows.gain_db.push_back(row.gain_db[b]);
            rows.ref_dbfs.push_back(row.ref_dbfs[b]);
            rows.proc_dbfs.push_back(row.proc_dbfs[b]);
        }
    } catch (const std::bad_alloc&) {
        rows.out_of_memory = true;
    }
}

} // namespace lorvenk::run
