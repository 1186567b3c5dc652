#include "analysis/measurement.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "analysis/band_figures.h"

namespace lorvenk::analysis {

namespace {

lorvenk_error error_of(setup_status status) {
    switch (status) {
    case setup_status::ok:
        return LORVENK_OK;
    case setup_status::bad_order:
        return LORVENK_ERROR_BAD_ORDER;
    case setup_status::no_bands:
        return LORVENK_ERROR_NO_BANDS;
    case setup_status::low_resolution:
        return LORVENK_ERROR_LOW_RESOLUTION;
    case setup_status::empty_band:
        return LORVENK_ERROR_EMPTY_BAND;
    }
    return LORVENK_ERROR_FAILED;
}

// 4 / (N * W * FS^2), W the window's power: a band power times this is the band's mean square
// over that of a full-scale sine (whose mean square is FS^2 / 2).
double level_scale_of(const analysis_params& params) {
    double window_power = 0.0;
    for (int n = 0; n < params.frame_len; ++n) {
        const double w = params.window[n];
        window_power += w * w;
    }
    return 4.0 / (static_cast<double>(params.fft_len) * window_power * LORVENK_FULL_SCALE *
                  LORVENK_FULL_SCALE);
}

// Adds a pair's means into the totals and tells the callback: always in frame order, and
// always in the thread that feeds or asks.
// `levels`, where given, are those of `means`, worked out by a worker.
void tell_pair(lorvenk_measurement& m, bool active, const band_means& means,
               const frame_levels* levels) {
    if (m.frames_read == INT32_MAX) {
        m.too_many_frames = true; // no counter wraps
        return;
    }
    if (active) {
        add_frame_means(m, means);
        ++m.frames_analysed;
    }
    const std::int32_t index = m.frames_read;
    ++m.frames_read;
    if (m.callback != nullptr) {
        if (levels == nullptr) {
            for (int b = 0; b < means.bands_reached; ++b) {
                m.told_levels.ref_dbfs[b] = level_dbfs(means.ref_power[b], m.level_scale);
                m.told_levels.proc_dbfs[b] = level_dbfs(means.proc_power[b], m.level_scale);
            }
            levels = &m.told_levels;
        }
        const lorvenk_frame frame{index,      active ? 1 : 0,   means.bands_reached, means.ref,
                                  means.proc, levels->ref_dbfs, levels->proc_dbfs};
        m.callback(m.callback_context, &frame);
    }
}

void tell_pair_to(void* context, bool active, const band_means& means, const frame_levels* levels) {
    tell_pair(*static_cast<lorvenk_measurement*>(context), active, means, levels);
}

} // namespace

pair_sink sink_of(lorvenk_measurement& m) {
    return pair_sink{tell_pair_to, &m};
}

void start_threads_when_due(lorvenk_measurement& m) {
    if (m.pipeline != nullptr || m.threads <= 1 || m.pipeline_refused ||
        m.frames_read < m.tuning.start_frames) {
        return;
    }
    m.pipeline =
        start_frame_pipeline(m.params, m.analysis, m.threads, m.tuning.block_frames, m.level_scale);
    m.pipeline_refused = m.pipeline == nullptr;
}

namespace {

lorvenk_error complete_pair(lorvenk_measurement& m) {
    if (m.pairs_closed >= INT32_MAX) {
        settle_pairs(m); // the pairs counted are in the totals, as after any fault
        m.failed = true;
        return LORVENK_ERROR_TOO_MANY_FRAMES;
    }
    ++m.pairs_closed;
    bool active = true;
    if (m.with_flags && !pop_flag(m.flags, active)) {
        settle_pairs(m); // the pairs before this one count, as they do in one thread
        m.failed = true;
        return LORVENK_ERROR_MISSING_FLAG;
    }
    if (m.with_flags && m.wide != nullptr) {
        tell_wide_flag(*m.wide, active);
    }
    if (m.pipeline != nullptr) {
        want_pipeline_levels(*m.pipeline, m.callback != nullptr);
        m.telling = true;
        close_filling_pair(*m.pipeline, active, sink_of(m));
        m.telling = false;
        return LORVENK_OK;
    }
    band_means means;
    means.bands_reached = 0;
    if (active) {
        analyse_frame_pair(m.analysis, m.params, m.ref_frame, m.proc_frame, means);
    }
    tell_pair(m, active, means, nullptr);
    return LORVENK_OK;
}

} // namespace

lorvenk_fault start_measurement(lorvenk_measurement& m, float fs, const band_table& bands,
                                bool with_flags, int wide_len) {
    m.fs = fs;
    m.bands = bands;
    m.with_flags = with_flags;
    const setup_fault fault = setup_analysis(
        fs, m.bands, m.params, wide_len > 0 ? wide_first_edge_min(fs, wide_len) : 0.0);
    if (fault.status != setup_status::ok) {
        return {error_of(fault.status), fault.lower, fault.upper};
    }
    prepare_frame_analysis(m.params, m.analysis);
    m.level_scale = level_scale_of(m.params);
    m.threads = 1;
    m.tuning = DEFAULT_PIPELINE_TUNING;
    if (wide_len > 0 && set_wide_range(m, wide_len) != LORVENK_OK) {
        return {LORVENK_ERROR_OUT_OF_MEMORY, 0.0f, 0.0f};
    }
    return {LORVENK_OK, 0.0f, 0.0f};
}

void add_frame_means(lorvenk_measurement& m, const band_means& means) {
    for (int b = 0; b < means.bands_reached; ++b) {
        m.ref_total[b] = static_cast<float>(static_cast<double>(m.ref_total[b]) +
                                            static_cast<double>(means.ref[b]));
        m.proc_total[b] = static_cast<float>(static_cast<double>(m.proc_total[b]) +
                                             static_cast<double>(means.proc[b]));
        m.ref_precise[b] += static_cast<double>(means.ref[b]);
        m.proc_precise[b] += static_cast<double>(means.proc[b]);
        m.ref_power[b] += means.ref_power[b];
        m.proc_power[b] += means.proc_power[b];
        m.ref_floor_frames[b] += means.ref[b] == ENERGY_FLOOR ? 1 : 0;
    }
}

namespace {

// Both feeds fill the frame pair alike; a 16-bit sample converts to float exactly.
template <typename sample>
void fill_floats(float* ref_frame, float* proc_frame, const sample* reference,
                 const sample* processed, std::size_t take) {
    for (std::size_t n = 0; n < take; ++n) {
        ref_frame[n] = static_cast<float>(reference[n]);
        proc_frame[n] = static_cast<float>(processed[n]);
    }
}

// Fills the pipeline's pair: 16-bit samples go in as they are while the whole pair comes so.
template <typename sample>
void fill_pipeline_pair(frame_pipeline& p, std::size_t filled, const sample* reference,
                        const sample* processed, std::size_t take) {
    constexpr bool items = std::is_same_v<sample, std::int16_t>;
    if (filled == 0) {
        set_filling_as_items(p, items);
    } else if (!items && filling_as_items(p)) {
        filling_items_to_floats(p, filled);
    }
    if constexpr (items) {
        if (filling_as_items(p)) {
            std::memcpy(filling_reference_items(p) + filled, reference, take * sizeof *reference);
            std::memcpy(filling_processed_items(p) + filled, processed, take * sizeof *processed);
            return;
        }
    }
    fill_floats(filling_reference(p) + filled, filling_processed(p) + filled, reference, processed,
                take);
}

template <typename sample>
lorvenk_error feed_any(lorvenk_measurement& m, const sample* reference, const sample* processed,
                       std::size_t count) {
    if (m.failed) {
        return LORVENK_ERROR_FAILED;
    }
    const std::size_t frame_len = m.params.frame_len;
    while (count > 0) {
        if (m.filled == 0) {
            start_threads_when_due(m);
        }
        const std::size_t room = frame_len - m.filled;
        const std::size_t take = count < room ? count : room;
        if (m.pipeline != nullptr) {
            fill_pipeline_pair(*m.pipeline, m.filled, reference, processed, take);
        } else {
            fill_floats(m.ref_frame + m.filled, m.proc_frame + m.filled, reference, processed,
                        take);
        }
        // Fed a pair's piece at a time, the wide frames know each 20 ms flag as it comes.
        if (m.wide != nullptr) {
            if (m.threads > 1 && m.frames_read >= m.tuning.start_frames) {
                set_wide_threads(*m.wide, m.threads); // as the pairs' threads would start
            }
            feed_wide_range(*m.wide, reference, processed, take);
            if (m.wide->too_many_frames) {
                m.failed = true;
                return LORVENK_ERROR_TOO_MANY_FRAMES;
            }
        }
        m.fed = true;
        m.filled += take;
        reference += take;
        processed += take;
        count -= take;
        if (m.filled == frame_len) {
            m.filled = 0;
            const lorvenk_error error = complete_pair(m);
            if (error != LORVENK_OK) {
                return error;
            }
            if (m.too_many_frames) {
                m.failed = true;
                return LORVENK_ERROR_TOO_MANY_FRAMES;
            }
        }
    }
    return LORVENK_OK;
}

} // namespace

lorvenk_error feed_samples(lorvenk_measurement& m, const std::int16_t* reference,
                           const std::int16_t* processed, std::size_t count) {
    return feed_any(m, reference, processed, count);
}

lorvenk_error feed_samples(lorvenk_measurement& m, const float* reference, const float* processed,
                           std::size_t count) {
    return feed_any(m, reference, processed, count);
}

void set_thread_count(lorvenk_measurement& m, int threads) {
    if (m.telling) {
        // Asked from a callback, amid the pipeline's telling: the workers stay as they are
        // (the figures do not depend on their number) until the count is set again.
        m.threads = threads == 0 ? default_thread_count() : threads;
        return;
    }
    settle_pairs(m);
    if (m.pipeline != nullptr) {
        // The pair being filled goes on in the measurement's own buffers.
        if (filling_as_items(*m.pipeline)) {
            filling_items_to_floats(*m.pipeline, m.filled);
        }
        std::memcpy(m.ref_frame, filling_reference(*m.pipeline), m.filled * sizeof *m.ref_frame);
        std::memcpy(m.proc_frame, filling_processed(*m.pipeline), m.filled * sizeof *m.proc_frame);
    }
    stop_threads(m);
    if (m.wide != nullptr) {
        set_wide_threads(*m.wide, 1); // they start again, as many as asked, with the next feed
    }
    m.threads = threads == 0 ? default_thread_count() : threads;
    m.pipeline_refused = false;
}

void settle_pairs(lorvenk_measurement& m) {
    // From a callback the figures already cover every pair up to the callback's own, as in
    // one thread; the pipeline is not entered twice.
    if (m.pipeline != nullptr && !m.telling) {
        m.telling = true;
        drain_frame_pipeline(*m.pipeline, sink_of(m), m.filled);
        m.telling = false;
    }
}

void stop_threads(lorvenk_measurement& m) {
    stop_frame_pipeline(m.pipeline);
    m.pipeline = nullptr;
}

lorvenk_error set_wide_range(lorvenk_measurement& m, int len) {
    if (m.fed) {
        return LORVENK_ERROR_ALREADY_FED;
    }
    release_wide_range(m.wide);
    m.wide = nullptr;
    if (len > 0) {
        m.wide = start_wide_range(m.fs, len, m.bands, m.params.geometry.bands_reached,
                                  m.with_flags ? m.params.frame_len : 0);
        if (m.wide == nullptr) {
            return LORVENK_ERROR_OUT_OF_MEMORY;
        }
    }
    return LORVENK_OK;
}

int bands_listed(const lorvenk_measurement& m) {
    // Every analysed pair adds a floored mean to every band reached: from the first one on,
    // every band reached has figures.
    return m.frames_analysed > 0 ? m.params.geometry.bands_reached : 0;
}

lorvenk_band band_of(const lorvenk_measurement& m, int band) {
    const band_figures figures = figures_of(m.ref_total[band], m.proc_total[band]);
    lorvenk_band out{};
    out.band = band;
    out.low_hz = lower_edge_of(m.bands, band);
    out.high_hz = m.bands.edges[band];
    out.ref_total = m.ref_total[band];
    out.proc_total = m.proc_total[band];
    out.ratio = figures.ratio;
    out.gain_db = figures.gain_db;
    out.change_percent = figures.change_percent;
    return out;
}

lorvenk_band_detail band_detail_of(const lorvenk_measurement& m, int band) {
    lorvenk_band_detail out{};
    out.band = band;
    out.ref_precise_total = m.ref_precise[band];
    out.proc_precise_total = m.proc_precise[band];
    out.ratio_precise = m.proc_precise[band] / m.ref_precise[band];
    out.gain_db_precise =
        out.ratio_precise > 0.0 ? 10.0 * std::log10(out.ratio_precise) : static_cast<double>(NAN);
    const double per_frame = m.level_scale / m.frames_analysed;
    out.ref_level_dbfs = level_dbfs(m.ref_power[band], per_frame);
    out.proc_level_dbfs = level_dbfs(m.proc_power[band], per_frame);
    out.ref_floor_frames = m.ref_floor_frames[band];
    return out;
}

} // namespace lorvenk::analysis
