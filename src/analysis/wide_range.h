#pragma once

#include <cstddef>
#include <cstdint>

#include "analysis/band_table.h"
#include "analysis/wide_transform.h"
#include "lorvenk/lorvenk.h"

namespace lorvenk::analysis {

// The wide-range analysis: long frames under a 7-term Blackman-Harris window, whose sidelobes
// and bin spacing let it read a band's energy far below the entry's floor, close to a band
// edge and in narrow low bands. It runs beside the entry's analysis on the same samples, bands
// and flags.

// The bin spacing asked for when none is given: it reads a -75 dB cut 10 Hz from an edge.
constexpr double DEFAULT_WIDE_RESOLUTION_HZ = 2.0;
// Frames start every len / WIDE_HOP_DIVISOR samples: the squared window then sums to the
// same weight at every sample, within 0.005 dB.
constexpr int WIDE_HOP_DIVISOR = 8;
constexpr int MIN_WIDE_LEN = 256;
// A first band edge below this many bins is not resolved: the window's main lobe reaches
// 7 bins to either side.
constexpr int WIDE_FIRST_EDGE_BINS = 8;
// Leakage across a band edge is judged from the powers summed over the frames in the bins
// next to it: on each side, the WIDE_LOBE_BINS bins nearest the edge, which the window's main
// lobe reaches from the other side, against the next WIDE_LOBE_BINS bins, which it does not.
constexpr int WIDE_LOBE_BINS = 7;
constexpr int WIDE_EDGE_SPAN = 2 * WIDE_LOBE_BINS;
// A band whose figure the leakage bounded so could move by more than this is marked as
// limited by it.
constexpr double WIDE_LIMITED_DB = 0.1;
// The longest 20 ms frame: 1920 samples at 96000 Hz.
constexpr int MAX_FLAG_FRAME_LEN = 1920;

// The smallest power of two L with fs / L at most `resolution_hz`; 0 where that L lies
// outside MIN_WIDE_LEN .. MAX_WIDE_LEN (or the resolution is not a positive number).
int wide_frame_length(float fs, double resolution_hz);

// The lowest first band edge that frames of `len` points resolve.
double wide_first_edge_min(float fs, int len);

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
// half weight), and the powers of the WIDE_EDGE_SPAN bins on either side of each band's upper
// edge: near[b][WIDE_EDGE_SPAN + x] is the bin x above it, near[b][WIDE_EDGE_SPAN - 1 - x] the
// bin x below it (0 past either end of the spectrum).
struct wide_energies {
    double ref[BAND_SLOTS];
    double proc[BAND_SLOTS];
    double ref_near[BAND_SLOTS][2 * WIDE_EDGE_SPAN];
    double proc_near[BAND_SLOTS][2 * WIDE_EDGE_SPAN];
    bool used; // the frame holds an active sample (always, without flags)
};

// What one thread needs to transform a wide frame pair: its own transform and powers.
struct wide_scratch {
    wide_transform transform;
    double ref_power[MAX_WIDE_LEN / 2 + 1];
    double proc_power[MAX_WIDE_LEN / 2 + 1];
};

struct wide_workers;

// The flags' gate: inactive 20 ms frames weigh 0, active ones 1, and an active frame next to
// an inactive one rises (or falls) over its first (or last) half frame along the integral of
// a Blackman-Harris window, so that the gate's edges splatter no energy far from where it is.
// A frame's samples wait until the next frame's flag is known.
struct wide_gate {
    int frame_len;                // samples per flag; 0 when no flags gate the samples
    int ramp_len;                 // frame_len / 2
    std::int64_t flags_told;      // flags known so far
    bool held_before_active;      // the flag of the frame before the held one
    bool held_active;             // the held frame's own flag
    std::size_t arriving;         // samples of the frame whose flag comes next
    double power;                 // the sum of the squared gate over the samples passed on
    std::int64_t passed;          // samples passed on to the frames
    std::int64_t last_active_end; // one past the last passed sample with a gate above 0
    float ramp[MAX_FLAG_FRAME_LEN / 2];
    float held_ref[MAX_FLAG_FRAME_LEN];
    float held_proc[MAX_FLAG_FRAME_LEN];
    float arriving_ref[MAX_FLAG_FRAME_LEN];
    float arriving_proc[MAX_FLAG_FRAME_LEN];
    float gated_ref[MAX_FLAG_FRAME_LEN];
    float gated_proc[MAX_FLAG_FRAME_LEN];
};

// One measurement's wide-range state, allocated once, when the analysis is turned on; nothing
// is allocated per frame. Frames start at sample 0 and every `hop` samples after.
struct wide_range {
    int len;
    int hop; // len / WIDE_HOP_DIVISOR
    float fs;
    wide_bins bins;
    double window_power; // the sum of the window's squared coefficients
    // leak_share[d]: the share of a bin's energy, spread evenly over the bin, that the window
    // puts d or more bins to one side of it, d = 1 .. WIDE_LOBE_BINS + 1.
    double leak_share[WIDE_LOBE_BINS + 2];
    std::size_t filled; // samples of the frame being filled
    std::int64_t frames_completed;
    wide_gate gate;
    // The frames used so far.
    wide_energies totals;
    std::int32_t frames_used;
    bool too_many_frames; // a frame came past the 2^31 - 1 that frames_used holds: not added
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

// Adds a frame's energies to the totals, when it is used.
void add_wide_energies(wide_range& w, const wide_energies& frame);

// Whether the frame starting at sample `start` of the frames' samples holds an active one.
bool wide_frame_used(const wide_range& w, std::int64_t start);

// A wide-range analysis for `bands` bands of the clamped table at `fs`, in frames of `len`
// points (wide_frame_length); flag_frame_len > 0 when the flags of 20 ms frames of that many
// samples gate the samples. nullptr when memory is short.
wide_range* start_wide_range(float fs, int len, const band_table& clamped, int bands,
                             int flag_frame_len);
void release_wide_range(wide_range* w);

// The next samples of both signals, in pieces of any size (with flags, within one 20 ms
// frame at a time).
void feed_wide_range(wide_range& w, const float* reference, const float* processed,
                     std::size_t count);
void feed_wide_range(wide_range& w, const std::int16_t* reference, const std::int16_t* processed,
                     std::size_t count);

// The flag of the next 20 ms frame, once that frame is complete: the frame before it is then
// gated and passed on to the wide frames. The last frame's samples, whose next flag never
// comes, are not used.
void tell_wide_flag(wide_range& w, bool active);

// With `threads` above 1, moves the frames' transforms to worker threads (once; where they
// cannot start, the frames stay in the feeding thread). With 1, brings them back.
void set_wide_threads(wide_range& w, int threads);

// Adds every frame handed to the workers to the totals, so that the figures cover them.
void settle_wide_range(wide_range& w);

// A band's wide-range figures over the frames added so far: settle first.
lorvenk_wide_band wide_band_of(const wide_range& w, int band);

} // namespace lorvenk::analysis
