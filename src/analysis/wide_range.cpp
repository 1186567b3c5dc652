#include "analysis/wide_range.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <new>

#include "analysis/blackman_harris_window.h"
#include "analysis/wide_workers.h"

namespace lorvenk::analysis {

namespace {

// Bin k of a frame of `len` points lies at k * fs / len: exact in double for every accepted
// rate, as is the comparison with an edge.
double bin_frequency(int k, float fs, int len) {
    return static_cast<double>(k) * static_cast<double>(fs) / len;
}

// Bins 0 and half_bin have no mirror image in the full spectrum, while the others stand for two
// bins each; half weight makes the sum over k = 0 .. half_bin exactly half the full-spectrum
// energy.
double band_energy(const double* power, int first, int count, int half_bin) {
    const int end = first + count;
    const int inner_end = end > half_bin ? half_bin : end;
    int k = first;
    double energy = 0.0;
    if (k == 0 && k < end) {
        energy += 0.5 * power[0];
        ++k;
    }
    for (; k < inner_end; ++k) {
        energy += power[k];
    }
    if (k == half_bin && k < end) {
        energy += 0.5 * power[k];
    }
    return energy;
}

// The powers of the bins on either side of the edge whose first bin above is `above`.
void edge_powers(const wide_range& w, const double* power, int above, double* near) {
    const int half_bin = w.len / 2;
    for (int i = 0; i < 2 * WIDE_EDGE_SPAN; ++i) {
        const int k = above - WIDE_EDGE_SPAN + i;
        near[i] = k >= 0 && k <= half_bin ? power[k] : 0.0;
    }
}

// On one side of an edge, what the bins nearest it hold beyond the level that the bins further
// off lead to (their trend in decibels carried on towards the edge): a bound of the energy
// that leaked across the edge into that side. `step` is +1 for the side above the edge, -1
// for the side below; `near` as in wide_energies.
double excess_beside(const double* near, int step) {
    const int first = step > 0 ? WIDE_EDGE_SPAN : WIDE_EDGE_SPAN - 1;
    const auto at = [&](int x) { return near[first + step * x]; };
    // Two groups of three bins, centred 4 bins apart, beyond the main lobe's reach.
    constexpr int INNER = WIDE_LOBE_BINS + 1;
    constexpr int OUTER = WIDE_LOBE_BINS + 5;
    const double inner = at(INNER - 1) + at(INNER) + at(INNER + 1);
    const double outer = at(OUTER - 1) + at(OUTER) + at(OUTER + 1);
    double excess = 0.0;
    for (int x = 0; x < WIDE_LOBE_BINS; ++x) {
        double level = (inner + outer) / 6.0;
        if (inner > 0.0 && outer > 0.0) {
            level = inner / 3.0 *
                    std::pow(inner / outer, static_cast<double>(INNER - x) / (OUTER - INNER));
        }
        const double p = at(x);
        excess += p > level ? p - level : 0.0;
    }
    return excess;
}

// The window's spectrum, in bins, as the frame grows long: its terms' sinc shapes summed.
double window_response(const double* terms, double x) {
    double sum = 0.0;
    for (int t = 0; t < WIDE_WINDOW_TERMS; ++t) {
        for (const double at : {x - t, x + t}) {
            const double sinc = at == 0.0 ? 1.0 : std::sin(M_PI * at) / (M_PI * at);
            sum += 0.5 * terms[t] * sinc;
        }
    }
    return sum;
}

void find_leak_shares(double* leak_share) {
    constexpr int OFFSETS = 64; // places within the bin
    constexpr int REACH = 64;   // bins to either side
    double terms[WIDE_WINDOW_TERMS];
    wide_window_terms(terms);
    for (int d = 0; d <= WIDE_LOBE_BINS + 1; ++d) {
        leak_share[d] = 0.0;
    }
    for (int o = 0; o < OFFSETS; ++o) {
        const double u = (o + 0.5) / OFFSETS - 0.5;
        double all = 0.0;
        double beyond[WIDE_LOBE_BINS + 2] = {};
        for (int i = -REACH; i <= REACH; ++i) {
            const double r = window_response(terms, i - u);
            all += r * r;
            for (int d = 1; d <= WIDE_LOBE_BINS + 1; ++d) {
                beyond[d] += i >= d ? r * r : 0.0;
            }
        }
        for (int d = 1; d <= WIDE_LOBE_BINS + 1; ++d) {
            leak_share[d] += beyond[d] / all / OFFSETS;
        }
    }
}

// The shares depend on the window alone: worked out once for the process.
void copy_leak_shares(double* leak_share) {
    static const std::array<double, WIDE_LOBE_BINS + 2> shares = [] {
        std::array<double, WIDE_LOBE_BINS + 2> found{};
        find_leak_shares(found.data());
        return found;
    }();
    std::copy(shares.begin(), shares.end(), leak_share);
}

// On one side of an edge, the energy that the bins on the other side, as measured, would put
// across it through the window's response. `step` as in excess_beside: the side receiving.
double spread_across(const wide_range& w, const double* near, int step) {
    const int other = step > 0 ? WIDE_EDGE_SPAN - 1 : WIDE_EDGE_SPAN; // nearest bin beyond
    double spread = 0.0;
    for (int x = 0; x <= WIDE_LOBE_BINS; ++x) {
        spread += near[other - step * x] * w.leak_share[x + 1];
    }
    return spread;
}

// The ramp of the flags' gate: the integral of a 4-term Blackman-Harris window over the first
// m + 1/2 of `len` samples, normalised to 1 at the end.
void make_gate_ramp(float* ramp, int len) {
    for (int m = 0; m < len; ++m) {
        const double x = (m + 0.5) / len;
        const double a = 2.0 * M_PI * x;
        ramp[m] = static_cast<float>(x - 0.48829 / 0.35875 * std::sin(a) / (2.0 * M_PI) +
                                     0.14128 / 0.35875 * std::sin(2.0 * a) / (4.0 * M_PI) -
                                     0.01168 / 0.35875 * std::sin(3.0 * a) / (6.0 * M_PI));
    }
}

// The frame of len samples in w.ref and w.proc is complete.
void complete_frame(wide_range& w) {
    const std::int64_t start = w.frames_completed * w.hop;
    ++w.frames_completed;
    wide_energies frame;
    wide_frame_energies(w, w.scratch, w.ref, w.proc, frame);
    frame.used = wide_frame_used(w, start);
    add_wide_energies(w, frame);
}

template <typename sample>
void feed_frames(wide_range& w, const sample* reference, const sample* processed,
                 std::size_t count) {
    const auto len = static_cast<std::size_t>(w.len);
    const auto hop = static_cast<std::size_t>(w.hop);
    while (count > 0) {
        const std::size_t room = len - w.filled;
        const std::size_t take = count < room ? count : room;
        for (std::size_t n = 0; n < take; ++n) {
            w.ref[w.filled + n] = static_cast<float>(reference[n]);
            w.proc[w.filled + n] = static_cast<float>(processed[n]);
        }
        w.filled += take;
        reference += take;
        processed += take;
        count -= take;
        if (w.filled == len) {
            complete_frame(w);
            // The next frame starts a hop on.
            std::memmove(w.ref, w.ref + hop, (len - hop) * sizeof *w.ref);
            std::memmove(w.proc, w.proc + hop, (len - hop) * sizeof *w.proc);
            w.filled = len - hop;
        }
    }
}

template <typename sample>
void pass_on(wide_range& w, const sample* reference, const sample* processed, std::size_t count) {
    if (w.workers != nullptr) {
        feed_wide_workers(w, reference, processed, count);
    } else {
        feed_frames(w, reference, processed, count);
    }
}

// The held frame's samples, gated by its flag and its neighbours', go on to the frames.
void pass_held_frame(wide_range& w, bool next_active) {
    wide_gate& g = w.gate;
    const int len = g.frame_len;
    const auto ulen = static_cast<std::size_t>(len);
    if (!g.held_active) {
        std::memset(g.gated_ref, 0, ulen * sizeof *g.gated_ref);
        std::memset(g.gated_proc, 0, ulen * sizeof *g.gated_proc);
    } else {
        double power = 0.0;
        for (int n = 0; n < len; ++n) {
            float weight = 1.0f;
            if (!g.held_before_active && n < g.ramp_len) {
                weight = g.ramp[n];
            }
            if (!next_active && n >= len - g.ramp_len) {
                weight = static_cast<float>(static_cast<double>(weight) *
                                            static_cast<double>(g.ramp[len - 1 - n]));
            }
            g.gated_ref[n] = static_cast<float>(static_cast<double>(g.held_ref[n]) *
                                                static_cast<double>(weight));
            g.gated_proc[n] = static_cast<float>(static_cast<double>(g.held_proc[n]) *
                                                 static_cast<double>(weight));
            power += static_cast<double>(weight) * static_cast<double>(weight);
        }
        g.power += power;
        g.last_active_end = g.passed + len;
    }
    g.passed += len;
    pass_on(w, g.gated_ref, g.gated_proc, ulen);
}

template <typename sample>
void hold_arriving(wide_gate& g, const sample* reference, const sample* processed,
                   std::size_t count) {
    std::size_t take = static_cast<std::size_t>(g.frame_len) - g.arriving;
    take = count < take ? count : take;
    for (std::size_t n = 0; n < take; ++n) {
        g.arriving_ref[g.arriving + n] = static_cast<float>(reference[n]);
        g.arriving_proc[g.arriving + n] = static_cast<float>(processed[n]);
    }
    g.arriving += take;
}

template <typename sample>
void feed_any(wide_range& w, const sample* reference, const sample* processed, std::size_t count) {
    if (w.gate.frame_len > 0) {
        hold_arriving(w.gate, reference, processed, count);
    } else {
        pass_on(w, reference, processed, count);
    }
}

double level_dbfs_of(double energy, const wide_range& w) {
    // Without flags every frame weighs the same; with them, the gate's power in hops.
    const double frames =
        w.gate.frame_len == 0 ? static_cast<double>(w.frames_used) : w.gate.power / w.hop;
    if (w.frames_used == 0 || frames == 0.0) {
        return static_cast<double>(NAN);
    }
    return 10.0 *
           std::log10(4.0 * energy /
                      (frames * w.len * w.window_power * LORVENK_FULL_SCALE * LORVENK_FULL_SCALE));
}

double gain_of(double ref, double proc) {
    if (ref == 0.0) {
        return static_cast<double>(NAN);
    }
    if (proc == 0.0) {
        return -static_cast<double>(INFINITY);
    }
    return 10.0 * std::log10(proc / ref);
}

// The leakage a band's figures may hold across its edges, for one signal: `in` into it, `out`
// out of it. Each side of an edge is judged two ways, and the smaller counts: what its bins
// next to the edge hold beyond the trend of the bins further off (a wall resolved near the
// edge leaves none there; a spectral peak, or the scatter of a noise's bins, looks like
// some), and what the bins on the other side, as measured, spread across the edge through
// the window's response (a peak gives its true share; a wall's measured skirt is counted
// once more, and the energy a band loses is never more than its own bins spread).
double leak_across(const wide_range& w, const double* edge, int step) {
    const double trend = excess_beside(edge, step);
    const double spread = spread_across(w, edge, step);
    return trend < spread ? trend : spread;
}

void leak_of(const wide_range& w, const double near[][2 * WIDE_EDGE_SPAN], int b, double& in,
             double& out) {
    in = 0.0;
    out = 0.0;
    const int half_bin = w.len / 2;
    if (b > 0) { // its lower edge, the upper edge of the band below
        in += leak_across(w, near[b - 1], 1);
        out += leak_across(w, near[b - 1], -1);
    }
    if (w.bins.first[b] + w.bins.count[b] <= half_bin) {
        in += leak_across(w, near[b], -1);
        out += leak_across(w, near[b], 1);
    }
}

// Whether the leakage found across the band's edges could move its figure by more than
// WIDE_LIMITED_DB.
bool limited_by_leakage(const wide_range& w, int b) {
    const wide_energies& t = w.totals;
    if (t.ref[b] == 0.0 || t.proc[b] == 0.0) {
        return false; // a figure that does not exist, or a band left silent
    }
    double ref_in = 0.0;
    double ref_out = 0.0;
    double proc_in = 0.0;
    double proc_out = 0.0;
    leak_of(w, t.ref_near, b, ref_in, ref_out);
    leak_of(w, t.proc_near, b, proc_in, proc_out);
    if (!(t.ref[b] - ref_in > 0.0) || !(t.proc[b] - proc_in > 0.0)) {
        return true;
    }
    // Both signals leak through the same window across the same edges: the figure is judged
    // with the leakage taken out of both, given back to both, and both at once.
    const double gain = gain_of(t.ref[b], t.proc[b]);
    const double moved[] = {
        gain_of(t.ref[b] - ref_in, t.proc[b] - proc_in),
        gain_of(t.ref[b] + ref_out, t.proc[b] + proc_out),
        gain_of(t.ref[b] - ref_in + ref_out, t.proc[b] - proc_in + proc_out),
    };
    for (const double figure : moved) {
        if (!(std::fabs(figure - gain) <= WIDE_LIMITED_DB)) {
            return true;
        }
    }
    return false;
}

} // namespace

void wide_frame_energies(const wide_range& w, wide_scratch& scratch, const float* reference,
                         const float* processed, wide_energies& frame) {
    wide_frame_powers(scratch.transform, w.window, reference, processed, scratch.ref_power,
                      scratch.proc_power);
    const int half_bin = w.len / 2;
    for (int b = 0; b < w.bins.bands; ++b) {
        const int first = w.bins.first[b];
        const int count = w.bins.count[b];
        frame.ref[b] = band_energy(scratch.ref_power, first, count, half_bin);
        frame.proc[b] = band_energy(scratch.proc_power, first, count, half_bin);
        edge_powers(w, scratch.ref_power, first + count, frame.ref_near[b]);
        edge_powers(w, scratch.proc_power, first + count, frame.proc_near[b]);
    }
    frame.used = true;
}

void add_wide_energies(wide_range& w, const wide_energies& frame) {
    if (!frame.used) {
        return;
    }
    if (w.frames_used == INT32_MAX) {
        w.too_many_frames = true; // no counter wraps
        return;
    }
    for (int b = 0; b < w.bins.bands; ++b) {
        w.totals.ref[b] += frame.ref[b];
        w.totals.proc[b] += frame.proc[b];
        for (int i = 0; i < 2 * WIDE_EDGE_SPAN; ++i) {
            w.totals.ref_near[b][i] += frame.ref_near[b][i];
            w.totals.proc_near[b][i] += frame.proc_near[b][i];
        }
    }
    ++w.frames_used;
}

bool wide_frame_used(const wide_range& w, std::int64_t start) {
    return w.gate.frame_len == 0 || w.gate.last_active_end > start;
}

int wide_frame_length(float fs, double resolution_hz) {
    if (!(resolution_hz > 0.0)) {
        return 0;
    }
    int len = MIN_WIDE_LEN;
    while (static_cast<double>(fs) / len > resolution_hz) {
        if (len == MAX_WIDE_LEN) {
            return 0;
        }
        len *= 2;
    }
    return len;
}

double wide_first_edge_min(float fs, int len) {
    return static_cast<double>(WIDE_FIRST_EDGE_BINS) * static_cast<double>(fs) / len;
}

void find_wide_bins(float fs, int len, const band_table& clamped, int bands, wide_bins& bins) {
    bins = wide_bins{};
    bins.bands = bands;
    const double half = static_cast<double>(fs) * 0.5;
    int k = 0;
    for (int b = 0; b < bands; ++b) {
        const double low = b == 0 ? 0.0 : static_cast<double>(clamped.edges[b - 1]);
        const double high = clamped.edges[b];
        while (k <= len / 2 && bin_frequency(k, fs, len) < low) {
            ++k;
        }
        bins.first[b] = k;
        while (k <= len / 2 && bin_frequency(k, fs, len) < high) {
            ++k;
        }
        if (b == bands - 1 && high == half && k == len / 2) {
            ++k; // the bin at half the rate
        }
        bins.count[b] = k - bins.first[b];
    }
}

wide_range* start_wide_range(float fs, int len, const band_table& clamped, int bands,
                             int flag_frame_len) {
    if (len < MIN_WIDE_LEN || len > MAX_WIDE_LEN || flag_frame_len > MAX_FLAG_FRAME_LEN) {
        return nullptr;
    }
    auto* w = new (std::nothrow) wide_range{};
    if (w == nullptr) {
        return nullptr;
    }
    w->len = len;
    w->hop = len / WIDE_HOP_DIVISOR;
    prepare_wide_transform(w->scratch.transform, w->len);
    w->fs = fs;
    w->gate.frame_len = flag_frame_len;
    w->gate.ramp_len = flag_frame_len / 2;
    w->gate.held_before_active = true;
    make_gate_ramp(w->gate.ramp, w->gate.ramp_len);
    find_wide_bins(fs, w->len, clamped, bands, w->bins);
    make_wide_window(w->window, w->len);
    copy_leak_shares(w->leak_share);
    for (int n = 0; n < w->len; ++n) {
        const double c = w->window[n];
        w->window_power += c * c;
    }
    return w;
}

// Accepts nullptr. The workers are released while w still exists.
void release_wide_range(wide_range* w) {
    if (w != nullptr) {
        release_wide_workers(w->workers);
    }
    delete w;
}

void feed_wide_range(wide_range& w, const float* reference, const float* processed,
                     std::size_t count) {
    feed_any(w, reference, processed, count);
}

void feed_wide_range(wide_range& w, const std::int16_t* reference, const std::int16_t* processed,
                     std::size_t count) {
    feed_any(w, reference, processed, count);
}

// A refusal is remembered, so repeated calls with more than one thread do not retry until a call
// with 1 clears it. While workers are running, a different count above 1 changes nothing.
void set_wide_threads(wide_range& w, int threads) {
    if (threads <= 1) {
        if (w.workers != nullptr) {
            stop_wide_workers(w);
        }
        w.workers_refused = false;
        return;
    }
    if (w.workers == nullptr && !w.workers_refused) {
        // The feeding thread only copies samples and adds: the others transform.
        w.workers = start_wide_workers(w, threads - 1);
        w.workers_refused = w.workers == nullptr;
    }
}

void settle_wide_range(wide_range& w) {
    if (w.workers != nullptr) {
        settle_wide_workers(w);
    }
}

void tell_wide_flag(wide_range& w, bool active) {
    wide_gate& g = w.gate;
    if (g.flags_told > 0) {
        pass_held_frame(w, active);
    }
    g.held_before_active = g.flags_told > 0 ? g.held_active : true;
    g.held_active = active;
    std::memcpy(g.held_ref, g.arriving_ref, g.arriving * sizeof *g.held_ref);
    std::memcpy(g.held_proc, g.arriving_proc, g.arriving * sizeof *g.held_proc);
    g.arriving = 0;
    ++g.flags_told;
}

lorvenk_wide_band wide_band_of(const wide_range& w, int band) {
    lorvenk_wide_band out{};
    out.band = band;
    out.frame_length = w.len;
    out.frames = w.frames_used;
    out.bins = w.bins.count[band];
    out.ref_energy = w.totals.ref[band];
    out.proc_energy = w.totals.proc[band];
    out.gain_db = gain_of(out.ref_energy, out.proc_energy);
    out.ref_level_dbfs = level_dbfs_of(out.ref_energy, w);
    out.proc_level_dbfs = level_dbfs_of(out.proc_energy, w);
    out.limited = limited_by_leakage(w, band) ? 1 : 0;
    out.resolution_hz = static_cast<double>(w.fs) / w.len;
    return out;
}

} // namespace lorvenk::analysis
