#include "across_runs/recorded_run.h"

#include <cstring>

namespace lorvenk::across_runs {

namespace {

constexpr const char* FIGURE_NAMES[BAND_FIGURE_COUNT] = {"gain_db", "gain_db_precise",
                                                         "gain_db_wide"};

} // namespace

const char* band_figure_name(band_figure figure) {
    return FIGURE_NAMES[static_cast<int>(figure)];
}

bool band_figure_named(const char* name, band_figure& figure) {
    for (int f = 0; f < BAND_FIGURE_COUNT; ++f) {
        if (std::strcmp(name, FIGURE_NAMES[f]) == 0) {
            figure = static_cast<band_figure>(f);
            return true;
        }
    }
    return false;
}

const std::string* tag_value(const recorded_run& run, const std::string& key) {
    for (const record_tag& tag : run.tags) {
        if (tag.key == key) {
            return &tag.value;
        }
    }
    return nullptr;
}

bool same_band_table(const recorded_run& a, const recorded_run& b) {
    if (a.bands.size() != b.bands.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.bands.size(); ++i) {
        const recorded_band& x = a.bands[i];
        const recorded_band& y = b.bands[i];
        if (x.band != y.band || x.low_hz != y.low_hz || x.high_hz != y.high_hz) {
            return false;
        }
    }
    return true;
}

} // namespace lorvenk::across_runs
