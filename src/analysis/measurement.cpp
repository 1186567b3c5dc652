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

lorvenk_error complete_pair(lorvenk_measurement& m) {
    bool active = true;
    if (m.with_flags && !pop_flag(m.flags, active)) {
        m.failed = true;
        return LORVENK_ERROR_MISSING_FLAG;
    }
    band_means means;
    means.bands_reached = 0;
    if (active) {
        analyse_frame_pair(m.analysis, m.params, m.ref_pcm, m.proc_pcm, means);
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
    return {LORVENK_OK, 0.0f, 0.0f};
}

lorvenk_error feed_samples(lorvenk_measurement& m, const std::int16_t* reference,
                           const std::int16_t* processed, std::size_t count) {
    if (m.failed) {
        return LORVENK_ERROR_FAILED;
    }
    const std::size_t frame_len = m.params.frame_len;
    while (count > 0) {
        const std::size_t room = frame_len - m.filled;
        const std::size_t take = count < room ? count : room;
        std::memcpy(m.ref_pcm + m.filled, reference, take * sizeof *reference);
        std::memcpy(m.proc_pcm + m.filled, processed, take * sizeof *processed);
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
