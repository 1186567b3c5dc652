#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/band_table.h"
#include "analysis/wide_transform.h"
#include "lorvenk/lorvenk.h"

namespace lorvenk::analysis {

// The wide-range analysis: long frames under a Blackman-Harris window, whose sidelobes and bin
// spacing let it read a band's energy far below the entry's floor and in narrow low bands.
// It runs beside the entry's analysis on the same samples, bands and flags.

// The smallest power of two L with fs / L at most 12 Hz.
int wide_frame_length(float fs);

// The bins of each band in a wide frame of `len` points: bin k, at k * fs / len, belongs to the
// band with low <= k * fs / len < high; the last band also takes the bin at fs / 2 when its
// upper edge lies there.
struct wide_bins {
    int first[BAND_SLOTS];
    int count[BAND_SLOTS]; // 0 for a band narrower than the bin spacing
    int bands;
};

void find_wide_bins(float fs, int len, const band_table& clamped, int bands, wide_bins& bins);

// Band energies of the two signals: sums of |X_k|^2 over a band's bins (bins 0 and len / 2 at
// half weight).
struct wide_energies {
    double ref[BAND_SLOTS];
    double proc[BAND_SLOTS];
};

// What one thread needs to transform a wide frame pair: its own transform and powers.
struct wide_scratch {
    wide_transform transform;
    double ref_power[MAX_WIDE_LEN / 2 + 1];
    double proc_power[MAX_WIDE_LEN / 2 + 1];
};

struct wide_workers;

// One measurement's wide-range state, allocated once, when the analysis is turned on; nothing
// is allocated per frame. Frames start at sample 0 and every len / 2 samples after.
struct wide_range {
    int len;
    int flag_frame_len; // samples per flag; 0 when no flags gate the frames
    float fs;
    wide_bins bins;
    double window_power; // the sum of the window's squared coefficients
    std::size_t filled;  // samples of the frame being filled
    std::int64_t frames_completed;
    // Flags, told as each 20 ms pair completes. A frame whose last flag is not yet known waits
    // here with its energies; a frame is done every len / 2 samples, and its last flag is
    // known within one 20 ms frame (shorter than len / 2), so one place is enough.
    std::int64_t flags_told;
    std::int64_t last_inactive_flag; // -1 before the first inactive one
    bool waiting;
    std::int64_t waiting_first_flag;
    std::int64_t waiting_last_flag;
    wide_energies waiting_energies;
    // The frames used so far.
    wide_energies totals;
    std::int32_t frames_used;
    float window[MAX_WIDE_LEN];
    float ref[MAX_WIDE_LEN];
    float proc[MAX_WIDE_LEN];
    wide_scratch scratch;
    // With more than one thread the frames' energies are worked out on these; nullptr while
    // every frame is transformed in the feeding thread.
    wide_workers* workers;
    bool workers_refused; // they could not start: the frames stay in the feeding thread
};

// The band energies of the frame pair of w.len samples at `reference` and `processed`.
void wide_frame_energies(const wide_range& w, wide_scratch& scratch, const float* reference,
                         const float* processed, wide_energies& frame);

// Adds a used frame's energies to the totals.
void add_wide_energies(wide_range& w, const wide_energies& frame);

// Whether frame `first_flag` .. `last_flag` counts, once its last flag is known.
bool wide_frame_counts(const wide_range& w, std::int64_t first_flag);

// A wide-range analysis for `bands` bands of the clamped table at `fs`; flag_frame_len > 0
// when every frame is gated by the flags of the 20 ms frames it overlaps. nullptr when memory
// is short.
wide_range* start_wide_range(float fs, const band_table& clamped, int bands, int flag_frame_len);
void release_wide_range(wide_range* w);

// The next samples of both signals, in pieces of any size.
void feed_wide_range(wide_range& w, const float* reference, const float* processed,
                     std::size_t count);
void feed_wide_range(wide_range& w, const std::int16_t* reference, const std::int16_t* processed,
                     std::size_t count);

// The flag of the next 20 ms frame, once that frame is complete: a wide frame counts only when
// every flag frame it overlaps, wholly or in part, is active, and a frame that reaches past the
// last flag told is not used.
void tell_wide_flag(wide_range& w, bool active);

// With `threads` above 1, moves the frames' transforms to worker threads (once; where they
// cannot start, the frames stay in the feeding thread). With 1, brings them back.
void set_wide_threads(wide_range& w, int threads);

// Adds every frame handed to the workers to the totals, so that the figures cover them.
void settle_wide_range(wide_range& w);

// A band's wide-range figures over the frames added so far: settle first.
lorvenk_wide_band wide_band_of(const wide_range& w, int band);

} // namespace lorvenk::analysis
