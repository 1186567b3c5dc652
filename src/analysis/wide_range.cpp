#include "analysis/wide_range.h"

#include <cmath>
#include <cstring>
#include <new>

#include "analysis/blackman_harris_window.h"
#include "analysis/wide_workers.h"

namespace lorvenk::analysis {

namespace {

constexpr double WIDE_BIN_SPACING_HZ = 12.0;

// Bin k of a frame of `len` points lies at k * fs / len: exact in double for every accepted
// rate, as is the comparison with an edge.
double bin_frequency(int k, float fs, int len) {
    return static_cast<double>(k) * static_cast<double>(fs) / len;
}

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

// A waiting frame is settled once its last flag is known.
void settle_waiting_frame(wide_range& w) {
    if (!w.waiting || w.waiting_last_flag >= w.flags_told) {
        return;
    }
    w.waiting = false;
    if (wide_frame_counts(w, w.waiting_first_flag)) {
        add_wide_energies(w, w.waiting_energies);
    }
}

// The frame of len samples in w.ref and w.proc is complete.
void complete_frame(wide_range& w) {
    const std::int64_t start = w.frames_completed * (w.len / 2);
    ++w.frames_completed;
    wide_energies frame;
    wide_frame_energies(w, w.scratch, w.ref, w.proc, frame);
    if (w.flag_frame_len == 0) {
        add_wide_energies(w, frame);
        return;
    }
    w.waiting = true;
    w.waiting_first_flag = start / w.flag_frame_len;
    w.waiting_last_flag = (start + w.len - 1) / w.flag_frame_len;
    w.waiting_energies = frame;
    settle_waiting_frame(w);
}

template <typename sample>
void feed_any(wide_range& w, const sample* reference, const sample* processed, std::size_t count) {
    const auto len = static_cast<std::size_t>(w.len);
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
            // The next frame starts half a frame on: its first half is this one's second.
            std::memmove(w.ref, w.ref + len / 2, len / 2 * sizeof *w.ref);
            std::memmove(w.proc, w.proc + len / 2, len / 2 * sizeof *w.proc);
            w.filled = len / 2;
        }
    }
}

double level_dbfs_of(double energy, const wide_range& w) {
    if (w.frames_used == 0) {
        return static_cast<double>(NAN);
    }
    return 10.0 * std::log10(4.0 * energy /
                             (static_cast<double>(w.frames_used) * w.len * w.window_power *
                              LORVENK_FULL_SCALE * LORVENK_FULL_SCALE));
}

} // namespace

void wide_frame_energies(const wide_range& w, wide_scratch& scratch, const float* reference,
                         const float* processed, wide_energies& frame) {
    wide_frame_powers(scratch.transform, w.window, reference, processed, scratch.ref_power,
                      scratch.proc_power);
    for (int b = 0; b < w.bins.bands; ++b) {
        frame.ref[b] = band_energy(scratch.ref_power, w.bins.first[b], w.bins.count[b], w.len / 2);
        frame.proc[b] =
            band_energy(scratch.proc_power, w.bins.first[b], w.bins.count[b], w.len / 2);
    }
}

void add_wide_energies(wide_range& w, const wide_energies& frame) {
    for (int b = 0; b < w.bins.bands; ++b) {
        w.totals.ref[b] += frame.ref[b];
        w.totals.proc[b] += frame.proc[b];
    }
    ++w.frames_used;
}

bool wide_frame_counts(const wide_range& w, std::int64_t first_flag) {
    return w.last_inactive_flag < first_flag;
}

int wide_frame_length(float fs) {
    int len = 1;
    while (static_cast<double>(fs) / len > WIDE_BIN_SPACING_HZ) {
        len *= 2;
    }
    return len;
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

wide_range* start_wide_range(float fs, const band_table& clamped, int bands, int flag_frame_len) {
    auto* w = new (std::nothrow) wide_range{};
    if (w == nullptr) {
        return nullptr;
    }
    w->len = wide_frame_length(fs);
    if (w->len > MAX_WIDE_LEN) {
        delete w;
        return nullptr;
    }
    prepare_wide_transform(w->scratch.transform, w->len);
    w->fs = fs;
    w->flag_frame_len = flag_frame_len;
    w->last_inactive_flag = -1;
    find_wide_bins(fs, w->len, clamped, bands, w->bins);
    make_blackman_harris_window(w->window, w->len);
    for (int n = 0; n < w->len; ++n) {
        const double c = w->window[n];
        w->window_power += c * c;
    }
    return w;
}

void release_wide_range(wide_range* w) {
    if (w != nullptr) {
        release_wide_workers(w->workers);
    }
    delete w;
}

void feed_wide_range(wide_range& w, const float* reference, const float* processed,
                     std::size_t count) {
    if (w.workers != nullptr) {
        feed_wide_workers(w, reference, processed, count);
    } else {
        feed_any(w, reference, processed, count);
    }
}

void feed_wide_range(wide_range& w, const std::int16_t* reference, const std::int16_t* processed,
                     std::size_t count) {
    if (w.workers != nullptr) {
        feed_wide_workers(w, reference, processed, count);
    } else {
        feed_any(w, reference, processed, count);
    }
}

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
    if (!active) {
        w.last_inactive_flag = w.flags_told;
    }
    ++w.flags_told;
    settle_waiting_frame(w);
    if (w.workers != nullptr) {
        decide_waiting_batch_frame(w);
    }
}

lorvenk_wide_band wide_band_of(const wide_range& w, int band) {
    lorvenk_wide_band out{};
    out.band = band;
    out.frame_length = w.len;
    out.frames = w.frames_used;
    out.bins = w.bins.count[band];
    out.ref_energy = w.totals.ref[band];
    out.proc_energy = w.totals.proc[band];
    if (out.ref_energy == 0.0) {
        out.gain_db = static_cast<double>(NAN);
    } else if (out.proc_energy == 0.0) {
        out.gain_db = -static_cast<double>(INFINITY);
    } else {
        out.gain_db = 10.0 * std::log10(out.proc_energy / out.ref_energy);
    }
    out.ref_level_dbfs = level_dbfs_of(out.ref_energy, w);
    out.proc_level_dbfs = level_dbfs_of(out.proc_energy, w);
    return out;
}

} // namespace lorvenk::analysis
