#include "across_runs/band_summary.h"

#include <cmath>

namespace lorvenk::across_runs {

figure_summary summarise_values(const std::vector<double>& values) {
    figure_summary s{};
    s.runs = static_cast<int>(values.size());
    if (values.empty()) {
        return s;
    }
    double sum = 0.0;
    s.min = values[0];
    s.max = values[0];
    for (const double v : values) {
        sum += v;
        s.min = v < s.min ? v : s.min;
        s.max = v > s.max ? v : s.max;
    }
    s.mean = sum / static_cast<double>(values.size());
    if (values.size() > 1) {
        double squares = 0.0;
        for (const double v : values) {
            squares += (v - s.mean) * (v - s.mean);
        }
        s.std = std::sqrt(squares / static_cast<double>(values.size() - 1));
    }
    return s;
}

std::vector<figure_summary> summarise_group(const run_group& group) {
    std::vector<figure_summary> out;
    if (group.runs.empty()) {
        return out;
    }
    const std::vector<recorded_band>& table = group.runs[0]->bands;
    std::vector<double> values;
    for (std::size_t b = 0; b < table.size(); ++b) {
        for (int f = 0; f < band_figure_count(); ++f) {
            bool present = false;
            values.clear();
            for (const recorded_run* run : group.runs) {
                const recorded_figure& figure = run->bands[b].figure[f];
                present = present || figure.present;
                if (figure.exists) {
                    values.push_back(figure.value);
                }
            }
            if (!present) {
                continue;
            }
            figure_summary s = summarise_values(values);
            s.band = table[b].band;
            s.low_hz = table[b].low_hz;
            s.high_hz = table[b].high_hz;
            s.figure = static_cast<band_figure>(f);
            out.push_back(s);
        }
    }
    return out;
}

} // namespace lorvenk::across_runs
