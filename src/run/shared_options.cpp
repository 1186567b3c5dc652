#include "run/shared_options.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include "analysis/measurement_facts.h"
#include "lorvenk/lorvenk.h"

namespace lorvenk::run {

namespace {

// A rate as a float; one that a float cannot hold is no rate (-1).
float rate_of(double fs) {
    return std::fabs(fs) <= static_cast<double>(FLT_MAX) ? static_cast<float>(fs) : -1.0f;
}

// 1 to LORVENK_BAND_SLOTS upper edges, each above 0 and finite once rounded to a float.
run_fault take_bands(const given_options& given, run_options& options) {
    if (!given.bands_given) {
        return NO_FAULT;
    }
    options.preset = band_preset::none;
    if (!given.bands_name.empty()) {
        options.preset = band_preset_named(given.bands_name.c_str());
        if (options.preset == band_preset::none) {
            return fault_of(fault::bad_bands);
        }
        options.bands = preset_band_list(options.preset, rate_of(given.fs));
        options.custom_bands = true;
        return NO_FAULT;
    }
    const std::size_t count = given.band_edges.size();
    if (count == 0 || count > LORVENK_BAND_SLOTS) {
        return fault_of(fault::bad_bands);
    }
    band_list bands{};
    for (std::size_t b = 0; b < count; ++b) {
        const double edge = given.band_edges[b];
        if (!(edge > 0.0 && edge <= static_cast<double>(FLT_MAX)) ||
            !(static_cast<float>(edge) > 0.0f)) {
            return fault_of(fault::bad_bands);
        }
        bands.edges[b] = static_cast<float>(edge);
    }
    bands.count = static_cast<int>(count);
    options.bands = bands;
    options.custom_bands = true;
    return NO_FAULT;
}

run_fault take_channel(const given_options& given, run_options& options) {
    if (!given.channel_given) {
        return NO_FAULT;
    }
    if (given.channel < 1 || given.channel > INT_MAX) {
        return fault_of(fault::bad_channel);
    }
    options.channel = static_cast<int>(given.channel);
    return NO_FAULT;
}

run_fault take_threads(const given_options& given, run_options& options) {
    if (!given.threads_given) {
        return NO_FAULT;
    }
    const run_fault f = check_threads(given.threads, given.zero_threads_default);
    if (f.kind == fault::none) {
        options.threads = static_cast<int>(given.threads);
    }
    return f;
}

// "N", "auto" or "auto:MS", as parse_delay_option reads them; a NUL in the text is none.
run_fault take_delay(const given_options& given, run_options& options) {
    if (!given.delay_given) {
        return NO_FAULT;
    }
    if (given.delay.find('\0') != std::string::npos ||
        !parse_delay_option(given.delay.c_str(), options.delay)) {
        return fault_of(fault::bad_delay);
    }
    return NO_FAULT;
}

// Each tag a key of letters, digits, _ and -, a value on one line; no key twice.
run_fault take_tags(const given_options& given, run_options& options) {
    const std::vector<run_tag>& tags = given.tags;
    for (std::size_t t = 0; t < tags.size(); ++t) {
        if (!is_tag_key(tags[t].key) || !is_tag_value(tags[t].value)) {
            return fault_of(fault::bad_tag);
        }
        for (std::size_t earlier = 0; earlier < t; ++earlier) {
            if (tags[earlier].key == tags[t].key) {
                return fault_with_detail(fault::repeated_tag, nullptr, tags[t].key.c_str());
            }
        }
    }
    options.tags = tags;
    return NO_FAULT;
}

// A bin spacing above 0 and finite; it turns the wide-range analysis on.
run_fault take_resolution(const given_options& given, run_options& options) {
    if (!given.resolution_given) {
        return NO_FAULT;
    }
    const double hz = given.resolution_hz;
    if (!(hz > 0.0) || !std::isfinite(hz)) {
        return fault_of(fault::bad_resolution);
    }
    options.wide_resolution_hz = hz;
    options.wide_range = true;
    return NO_FAULT;
}

run_fault take_rate(const given_options& given, run_options& options) {
    options.fs = rate_of(given.fs);
    return analysis::is_accepted_rate(options.fs) ? NO_FAULT : fault_of(fault::bad_rate);
}

} // namespace

run_fault take_shared_option(shared_option which, const given_options& given,
                             run_options& options) {
    switch (which) {
    case shared_option::bands:
        return take_bands(given, options);
    case shared_option::channel:
        return take_channel(given, options);
    case shared_option::threads:
        return take_threads(given, options);
    case shared_option::delay:
        return take_delay(given, options);
    case shared_option::tags:
        return take_tags(given, options);
    case shared_option::resolution:
        return take_resolution(given, options);
    case shared_option::rate:
        return take_rate(given, options);
    }
    return NO_FAULT;
}

run_fault take_shared_options(const given_options& given, run_options& options) {
    for (const shared_option which :
         {shared_option::bands, shared_option::channel, shared_option::threads,
          shared_option::delay, shared_option::tags, shared_option::resolution,
          shared_option::rate}) {
        const run_fault f = take_shared_option(which, given, options);
        if (f.kind != fault::none) {
            return f;
        }
    }
    return NO_FAULT;
}

void apply_options(const run_options& options, run_request& request) {
    request.fs = options.fs;
    request.band_count = 0;
    if (options.custom_bands) {
        request.band_count = options.bands.count;
        for (int b = 0; b < options.bands.count; ++b) {
            request.band_edges[b] = options.bands.edges[b];
        }
    }
    request.channel = options.channel;
    request.delay = options.delay;
    request.wide_range = options.wide_range;
    request.wide_resolution_hz = options.wide_resolution_hz;
}

run_fault check_threads(std::int64_t threads, bool zero_is_default) {
    const std::int64_t least = zero_is_default ? 0 : 1;
    return threads >= least && threads <= LORVENK_MAX_THREADS ? NO_FAULT
                                                              : fault_of(fault::bad_threads);
}

} // namespace lorvenk::run
