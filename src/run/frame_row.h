#pragma once

#include <cstdint>
#include <vector>

#include "lorvenk/lorvenk.h"

namespace lorvenk::run {

// One frame pair's figures per band, as the per-frame trace gives them: the floored mean
// band energies in dB, their difference, and the band levels in dBFS. NaN where the trace
// leaves a cell empty: every cell of an inactive pair, a band the frame does not reach, a
// level of a band whose bins are all 0.
struct frame_row {
    std::int32_t frame;
    bool active;
    bool in_range; // the frame's means are finite; a row from one that is not has no meaning
    double ref_db[LORVENK_BAND_SLOTS];
    double proc_db[LORVENK_BAND_SLOTS];
    double gain_db[LORVENK_BAND_SLOTS];
    double ref_dbfs[LORVENK_BAND_SLOTS];
    double proc_dbfs[LORVENK_BAND_SLOTS];
};

// The row of `frame` for `bands` bands (the bands the walk reaches).
void row_of_frame(const lorvenk_frame& frame, int bands, frame_row& row);

// Every frame pair's row, kept in memory: `bands` values per pair, row by row.
struct frame_rows {
    int bands;
    std::vector<std::uint8_t> active;
    std::vector<double> ref_db;
    std::vector<double> proc_db;
    std::vector<double> gain_db;
    std::vector<double> ref_dbfs;
    std::vector<double> proc_dbfs;
    bool out_of_memory; // a row found no room: the run fails
};

// A frame callback that appends each pair's row to the `frame_rows` given as its context.
// Nothing is thrown through the library: a row that finds no room sets out_of_memory.
void keep_frame_row(void* context, const lorvenk_frame* frame);

} // namespace lorvenk::run
