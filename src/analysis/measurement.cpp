#include "analysis/measurement.h"

#include <cstring>

#include "analysis/band_figures.h"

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

void add_means(lorvenk_measurement& m, const band_means& means) {
    for (int b = 0; b < means.bands_reached; ++b) {
        m.ref_total[b] = static_cast<float>(static_cast<double>(m.ref_total[b]) + means.ref[b]);
        m.proc_total[b] = static_cast<float>(static_cast<double>(m.proc_total[b]) + means.proc[b]);
    }
}

// Adds a pair's means into the totals and tells the callback: always in frame order, and
// always in the thread that feeds or asks.
void tell_pair(lorvenk_measurement& m, bool active, const band_means& means) {
    if (active) {
        add_means(m, means);
        ++m.frames_analysed;
    }
    const std::int32_t index = m.frames_read;
    ++m.frames_read;
    if (m.callback != nullptr) {
        const lorvenk_frame frame{index, active ? 1 : 0, means.bands_reached, means.ref,
                                  means.proc};
        m.callback(m.callback_context, &frame);
    }
}

void tell_pair_to(void* context, bool active, const band_means& means) {
    tell_pair(*static_cast<lorvenk_measurement*>(context), active, means);
}

pair_sink sink_of(lorvenk_measurement& m) { return pair_sink{tell_pair_to, &m}; }

// At a frame boundary: a long enough measurement with more than one thread moves its pairs
// to the pipeline from here on.
void start_threads_when_due(lorvenk_measurement& m) {
    if (m.pipeline != nullptr || m.threads <= 1 || m.pipeline_refused ||
        m.frames_read < m.tuning.start_frames) {
        return;
    }
    m.pipeline = start_frame_pipeline(m.params, m.analysis, m.threads, m.tuning.block_frames);
    m.pipeline_refused = m.pipeline == nullptr;
}

lorvenk_error complete_pair(lorvenk_measurement& m) {
    bool active = true;
    if (m.with_flags && !pop_flag(m.flags, active)) {
        settle_pairs(m);  // the pairs before this one count, as they do in one thread
        m.failed = true;
        return LORVENK_ERROR_MISSING_FLAG;
    }
    if (m.pipeline != nullptr) {
        m.telling = true;
        close_filling_pair(*m.pipeline, active, sink_of(m));
        m.telling = false;
        return LORVENK_OK;
    }
    band_means means;
    means.bands_reached = 0;
    if (active) {
        analyse_frame_pair(m.analysis, m.params, m.ref_pcm, m.proc_pcm, means);
    }
    tell_pair(m, active, means);
    return LORVENK_OK;
}

} // namespace

lorvenk_fault start_measurement(lorvenk_measurement& m, float fs, const band_table& bands,
                                bool with_flags) {
    m.fs = fs;
    m.bands = bands;
    m.with_flags = with_flags;
    const setup_fault fault = setup_analysis(fs, m.bands, m.params);
    if (fault.status != setup_status::ok) {
        return {error_of(fault.status), fault.lower, fault.upper};
    }
    prepare_frame_analysis(m.params, m.analysis);
    m.threads = 1;
    m.tuning = DEFAULT_PIPELINE_TUNING;
    return {LORVENK_OK, 0.0f, 0.0f};
}

lorvenk_error feed_samples(lorvenk_measurement& m, const std::int16_t* reference,
                           const std::int16_t* processed, std::size_t count) {
    if (m.failed) {
        return LORVENK_ERROR_FAILED;
    }
    const std::size_t frame_len = m.params.frame_len;
    while (count > 0) {
        if (m.filled == 0) {
            start_threads_when_due(m);
        }
        std::int16_t* ref_pcm = m.pipeline != nullptr ? filling_reference(*m.pipeline) : m.ref_pcm;
        std::int16_t* proc_pcm =
            m.pipeline != nullptr ? filling_processed(*m.pipeline) : m.proc_pcm;
        const std::size_t room = frame_len - m.filled;
        const std::size_t take = count < room ? count : room;
        std::memcpy(ref_pcm + m.filled, reference, take * sizeof *reference);
        std::memcpy(proc_pcm + m.filled, processed, take * sizeof *processed);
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
        }
    }
    return LORVENK_OK;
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
        std::memcpy(m.ref_pcm, filling_reference(*m.pipeline), m.filled * sizeof *m.ref_pcm);
        std::memcpy(m.proc_pcm, filling_processed(*m.pipeline), m.filled * sizeof *m.proc_pcm);
    }
    stop_threads(m);
    m.threads = threads == 0 ? default_thread_count() : threads;
    m.pipeline_refused = false;
}

void settle_pairs(const lorvenk_measurement& m) {
    auto& settled = const_cast<lorvenk_measurement&>(m);
    // From a callback the figures already cover every pair up to the callback's own, as in
    // one thread; the pipeline is not entered twice.
    if (settled.pipeline != nullptr && !settled.telling) {
        settled.telling = true;
        drain_frame_pipeline(*settled.pipeline, sink_of(settled), settled.filled);
        settled.telling = false;
    }
}

void stop_threads(lorvenk_measurement& m) {
    stop_frame_pipeline(m.pipeline);
    m.pipeline = nullptr;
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
