#include "run/shared_options.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "analysis/measurement_facts.h"
#include "lorvenk/lorvenk.h"
#include "run/whole_number.h"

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

// The largest whole number a word may give, beyond every option's range, low enough that the
// reader's digit-by-digit sum cannot overflow.
constexpr std::int64_t LARGEST_WORD = 100000000000000000; // 10^17

constexpr shared_option_row SHARED_OPTIONS[] = {
    {shared_option::bands, "bands", given_kind::edges, fault::bad_bands,
     &given_options::bands_given, nullptr, nullptr, nullptr, take_bands},
    {shared_option::channel, "channel", given_kind::whole, fault::bad_channel,
     &given_options::channel_given, &given_options::channel, nullptr, nullptr, take_channel},
    {shared_option::threads, "threads", given_kind::whole, fault::bad_threads,
     &given_options::threads_given, &given_options::threads, nullptr, nullptr, take_threads},
    {shared_option::delay, "delay", given_kind::text, fault::bad_delay, &given_options::delay_given,
     nullptr, nullptr, &given_options::delay, take_delay},
    {shared_option::tags, "tags", given_kind::tags, fault::bad_tag, nullptr, nullptr, nullptr,
     nullptr, take_tags},
    {shared_option::resolution, "resolution", given_kind::real, fault::bad_resolution,
     &given_options::resolution_given, nullptr, &given_options::resolution_hz, nullptr,
     take_resolution},
    {shared_option::rate, "fs", given_kind::real, fault::bad_rate, nullptr, nullptr,
     &given_options::fs, nullptr, take_rate},
};

static_assert(std::size(SHARED_OPTIONS) == SHARED_OPTION_COUNT, "a row for every shared option");
static_assert(
    [] {
        for (int i = 0; i < SHARED_OPTION_COUNT; ++i) {
            if (static_cast<int>(SHARED_OPTIONS[i].id) != i) {
                return false;
            }
        }
        return true;
    }(),
    "the rows in the order of shared_option");
static_assert(
    [] {
        for (const shared_option_row& row : SHARED_OPTIONS) {
            const bool member = row.kind == given_kind::whole  ? row.whole != nullptr
                                : row.kind == given_kind::real ? row.real != nullptr
                                : row.kind == given_kind::text ? row.text != nullptr
                                                               : true;
            if (!member || row.module_name == nullptr) {
                return false;
            }
        }
        return true;
    }(),
    "each row keeps its value in a member of its kind");

const shared_option_row& shared_option_row_of(shared_option which) {
    return SHARED_OPTIONS[static_cast<int>(which)];
}

run_fault read_shared_word(const shared_option_row& row, const char* word, given_options& given) {
    switch (row.kind) {
    case given_kind::whole: {
        std::int64_t n = 0;
        if (!read_whole_number(word, LARGEST_WORD, n)) {
            return fault_of(row.bad);
        }
        given.*row.whole = n;
        break;
    }
    case given_kind::real: {
        char* end = nullptr;
        const double value = std::strtod(word, &end);
        if (end == word || *end != '\0') {
            return fault_of(row.bad);
        }
        given.*row.real = value;
        break;
    }
    case given_kind::text:
        given.*row.text = word;
        break;
    case given_kind::tags: {
        const char* equals = std::strchr(word, '=');
        if (equals == nullptr) {
            return fault_of(row.bad);
        }
        given.tags.push_back(run_tag{std::string(word, equals), std::string(equals + 1)});
        break;
    }
    case given_kind::edges: // the edges or a name: the tool reads -b itself
        given.bands_name.clear();
        if (band_preset_named(word) != band_preset::none) {
            given.bands_name = word;
        } else if (!read_band_edges(word, given.band_edges)) {
            return fault_of(row.bad);
        }
        break;
    }
    if (row.given != nullptr) {
        given.*row.given = true;
    }
    return NO_FAULT;
}

run_fault take_shared_option(shared_option which, const given_options& given,
                             run_options& options) {
    return shared_option_row_of(which).take(given, options);
}

run_fault take_shared_options(const given_options& given, run_options& options) {
    for (const shared_option_row& row : SHARED_OPTIONS) {
        const run_fault f = row.take(given, options);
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
