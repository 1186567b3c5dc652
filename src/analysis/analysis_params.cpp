#include "analysis/analysis_params.h"

#include <cmath>

#include "analysis/hamming_window.h"

namespace lorvenk::analysis {

namespace {

setup_fault check_order(const band_table& bands) {
    for (int j = 0; j < BAND_SLOTS && bands.edges[j] != 0.0f; ++j) {
        // Equal edges fail too: 4000 followed by 4000 is a bad order.
        if (j >= 1 && bands.edges[j] <= bands.edges[j - 1]) {
            return {setup_status::bad_order, bands.edges[j - 1], bands.edges[j]};
        }
    }
    return {setup_status::ok, 0.0f, 0.0f};
}

int clamp_to_half_rate(float fs, band_table& bands) {
    const double half = static_cast<double>(fs) * 0.5;
    int count = 0;
    for (int j = 0; j < BAND_SLOTS && bands.edges[j] != 0.0f; ++j) {
        // At 16000 Hz the edges 4000, 8000, 16000, 20000 become 4000, 8000, 8000, 8000.
        if (static_cast<double>(bands.edges[j]) > half) {
            bands.edges[j] = static_cast<float>(half);
        }
        ++count;
    }
    return count;
}

// A band that the walk reaches but that receives no bin has no mean to give.
setup_fault find_empty_band(const band_geometry& geometry, const band_table& bands) {
    for (int b = 0; b < geometry.bands_reached; ++b) {
        if (geometry.bin_count[b] == 0) {
            return {setup_status::empty_band, b == 0 ? 0.0f : bands.edges[b - 1], bands.edges[b]};
        }
    }
    return {setup_status::ok, 0.0f, 0.0f};
}

} // namespace

bool is_accepted_rate(float fs) {
    for (float rate : ACCEPTED_RATES) {
        if (fs == rate) {
            return true;
        }
    }
    return false;
}

setup_fault setup_analysis(float fs, band_table& bands, analysis_params& params,
                           double low_edge_ok) {
    params = analysis_params{};
    params.frame_len = frame_length_at(fs);

    const setup_fault order = check_order(bands);
    if (order.status != setup_status::ok) {
        return order;
    }
    if (clamp_to_half_rate(fs, bands) == 0) {
        return {setup_status::no_bands, 0.0f, 0.0f};
    }
    const double resolution =
        (static_cast<double>(fs) + static_cast<double>(fs)) / params.frame_len;
    const double first = bands.edges[0];
    if (first < resolution && !(low_edge_ok > 0.0 && first >= low_edge_ok)) {
        return {setup_status::low_resolution, 0.0f, 0.0f};
    }

    make_hamming_window(params.window, params.frame_len);
    params.fft_order = static_cast<std::uint16_t>(
        static_cast<int>(std::log(params.frame_len - 0.5) / std::log(2.0)) + 1);
    params.fft_len = static_cast<std::uint16_t>(1u << params.fft_order);
    params.bin_width = static_cast<float>(static_cast<double>(fs) / params.fft_len);

    walk_band_geometry(params.fft_len, params.bin_width, bands, params.geometry);
    return find_empty_band(params.geometry, bands);
}

} // namespace lorvenk::analysis
