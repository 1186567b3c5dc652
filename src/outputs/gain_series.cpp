#include "outputs/gain_series.h"

#include "run/frame_level.h"

using namespace lorvenk::run;

namespace lorvenk::outputs {

namespace {

void merge_into(gain_bucket& into, const gain_bucket& later, int bands) {
    for (int b = 0; b < bands; ++b) {
        if (later.heard_frames[b] == 0) {
            continue;
        }
        const bool into_empty = into.heard_frames[b] == 0;
        if (into_empty || later.min_db[b] < into.min_db[b]) {
            into.min_db[b] = later.min_db[b];
            into.min_frame[b] = later.min_frame[b];
        }
        if (into_empty || later.max_db[b] > into.max_db[b]) {
            into.max_db[b] = later.max_db[b];
            into.max_frame[b] = later.max_frame[b];
        }
        into.heard_frames[b] += later.heard_frames[b];
    }
    into.frames += later.frames;
    into.active_frames += later.active_frames;
}

void halve_buckets(gain_series& series) {
    const int pairs = series.used / 2;
    for (int i = 0; i < pairs; ++i) {
        gain_bucket merged = series.buckets[2 * i];
        merge_into(merged, series.buckets[2 * i + 1], series.bands);
        series.buckets[i] = merged;
    }
    if (series.used % 2 != 0) {
        series.buckets[pairs] = series.buckets[series.used - 1];
    }
    series.used = (series.used + 1) / 2;
    series.width *= 2;
}

} // namespace

void start_gain_series(gain_series& series, int bands) {
    series.used = 0;
    series.width = 1;
    series.frames = 0;
    series.analysed_frames = 0;
    for (std::int32_t& count : series.ref_floor_frames) {
        count = 0;
    }
    series.bands = bands;
}

void add_frame_gains(gain_series& series, const lorvenk_frame& frame) {
    if (series.used == 0 || series.buckets[series.used - 1].frames == series.width) {
        if (series.used == GAIN_SERIES_BUCKETS) {
            halve_buckets(series);
        }
        gain_bucket& fresh = series.buckets[series.used++];
        fresh.frames = 0;
        fresh.active_frames = 0;
        for (std::int32_t& count : fresh.heard_frames) {
            count = 0;
        }
    }
    gain_bucket& bucket = series.buckets[series.used - 1];
    const std::int32_t index = series.frames++;
    if (frame.active != 0) {
        const int bands = frame.bands < series.bands ? frame.bands : series.bands;
        for (int b = 0; b < bands; ++b) {
            if (frame.ref_means[b] == LORVENK_ENERGY_FLOOR) {
                ++series.ref_floor_frames[b];
                continue;
            }
            const auto gain =
                static_cast<float>(frame_gain_db(frame.ref_means[b], frame.proc_means[b]));
            if (bucket.heard_frames[b] == 0 || gain < bucket.min_db[b]) {
                bucket.min_db[b] = gain;
                bucket.min_frame[b] = index;
            }
            if (bucket.heard_frames[b] == 0 || gain > bucket.max_db[b]) {
                bucket.max_db[b] = gain;
                bucket.max_frame[b] = index;
            }
            ++bucket.heard_frames[b];
        }
        ++bucket.active_frames;
        ++series.analysed_frames;
    }
    ++bucket.frames;
}

} // namespace lorvenk::outputs
