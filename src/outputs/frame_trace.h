#pragma once

#include <cstdint>
#include <cstdio>

#include "lorvenk/lorvenk.h"

namespace lorvenk::outputs {

// A CSV trace with one row per frame pair read: frame,time_s,active, then
// ref_db_B,proc_db_B,gain_db_B for every band reached, then ref_dbfs_B,proc_dbfs_B for every
// band reached (empty cells for an inactive frame, and a level cell empty for a band whose
// bins are all 0).
struct frame_trace {
    std::FILE* file;
    int bands;         // bands the walk reaches in this run
    bool write_failed; // a row could not be written; later rows are dropped
    bool borrowed;     // the file belongs to the caller (the console): flushed, not closed
    bool out_of_range; // a frame's means were not finite: no row from it on, as the run fails
};

// Takes `file` (opened for writing) and writes the header row. False when that write failed.
// With `borrowed`, the file is only flushed at the finish, not closed.
bool start_frame_trace(frame_trace& trace, std::FILE* file, int bands, bool borrowed = false);

// Writes the frame's row; from a frame whose means are not finite on, none.
void trace_frame(frame_trace& trace, const lorvenk_frame& frame);

// Flushes and closes the file (a borrowed one is only flushed). False when any write or the
// close failed.
bool finish_frame_trace(frame_trace& trace);

} // namespace lorvenk::outputs
