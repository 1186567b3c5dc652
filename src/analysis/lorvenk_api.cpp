// The C interface: argument checks, and the error codes and their descriptions. The
// measurement itself lives in measurement.cpp.

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

#include "analysis/band_figures.h"
#include "analysis/measurement.h"
#include "analysis/rate_list.h"
#include "lorvenk/lorvenk.h"

using namespace lorvenk::analysis;

namespace {

// The structs as version 1.0 has them: up to their last field of then. The getters without a
// size fill these bytes, for the programs built against that header.
constexpr std::size_t FIRST_BAND_DETAIL_SIZE =
    offsetof(lorvenk_band_detail, ref_floor_frames) + sizeof(std::int32_t);
constexpr std::size_t FIRST_WIDE_BAND_SIZE =
    offsetof(lorvenk_wide_band, proc_level_dbfs) + sizeof(double);

// The descriptions that name a range or a list take it from the constant that holds it.
constexpr auto BAD_RATE_TEXT = [] {
    // Evaluated at compile time into a constant with static storage, so lorvenk_error_message can
    // hand out a pointer that stays valid and needs no freeing.
    fixed_text<160> t;
    t.append("the sampling rate is not one of ");
    t.append(rate_list<128>(ACCEPTED_RATES, ACCEPTED_RATE_COUNT, " and ").text);
    t.append(" Hz");
    return t;
}();

constexpr auto BAD_BAND_COUNT_TEXT = [] {
    fixed_text<64> t;
    t.append("the band count is outside 1 to ");
    // The same constant bounds the check in read_band_edges, so the text follows when the limit
    // changes.
    t.append_whole(BAND_SLOTS);
    return t;
}();

constexpr auto BAD_THREAD_COUNT_TEXT = [] {
    fixed_text<64> t;
    t.append("the thread count is outside 0 to ");
    t.append_whole(LORVENK_MAX_THREADS);
    return t;
}();

// Reads a caller's table into a band table; a fault when it cannot be one.
lorvenk_fault read_band_edges(const float* edges, int count, band_table& bands) {
    // Clears the shipped edges the caller put here; otherwise those beyond `count` would survive
    // behind a shorter table.
    bands = band_table{};
    if (count == 0) {
        return {LORVENK_ERROR_NO_BANDS, 0.0f, 0.0f};
    }
    // Keeps the loop below inside the BAND_SLOTS entries of the table.
    if (count < 0 || count > BAND_SLOTS) {
        return {LORVENK_ERROR_BAD_BAND_COUNT, 0.0f, 0.0f};
    }
    for (int b = 0; b < count; ++b) {
        // A 0 would end the table early; a NaN or an infinity has no place in a walk.
        if (!(std::isfinite(edges[b]) && edges[b] > 0.0f)) {
            // The fault carries the edge before the bad one and the bad one itself: {100, -5}
            // gives 100 and -5, while a bad first edge is paired with 0. Ascending order is not
            // tested here; start_measurement reports that.
            return {LORVENK_ERROR_BAD_BAND_EDGE, b == 0 ? 0.0f : edges[b - 1], edges[b]};
        }
        bands.edges[b] = edges[b];
    }
    return {LORVENK_OK, 0.0f, 0.0f};
}

lorvenk_fault create_measurement(float fs, const float* band_edges, int band_count, int with_flags,
                                 int wide_len, lorvenk_measurement** out) {
    if (out == nullptr) {
        return {LORVENK_ERROR_NULL_ARGUMENT, 0.0f, 0.0f};
    }
    *out = nullptr;
    if (!is_accepted_rate(fs)) {
        return {LORVENK_ERROR_BAD_RATE, 0.0f, 0.0f};
    }
    band_table bands = shipped_band_table();
    if (band_edges != nullptr) {
        const lorvenk_fault fault = read_band_edges(band_edges, band_count, bands);
        if (fault.error != LORVENK_OK) {
            return fault;
        }
    }
    auto* m = new (std::nothrow) lorvenk_measurement{};
    if (m == nullptr) {
        return {LORVENK_ERROR_OUT_OF_MEMORY, 0.0f, 0.0f};
    }
    const lorvenk_fault fault = start_measurement(*m, fs, bands, with_flags != 0, wide_len);
    if (fault.error != LORVENK_OK) {
        release_wide_range(m->wide);
        delete m;
        return fault;
    }
    *out = m;
    return fault;
}

// Whether every one of `count` samples is a number, neither NaN nor infinite.
bool all_finite(const float* samples, size_t count) {
    // With a count of 0 no sample is read, so the pointer may then be NULL.
    for (size_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

const char* lorvenk_version(void) {
    return LORVENK_VERSION_STRING;
}

const char* lorvenk_error_message(lorvenk_error error) {
    switch (error) {
    case LORVENK_OK:
        return "no error";
    case LORVENK_ERROR_NULL_ARGUMENT:
        return "a required pointer argument is NULL";
    case LORVENK_ERROR_BAD_RATE:
        return BAD_RATE_TEXT.text;
    case LORVENK_ERROR_BAD_BAND_COUNT:
        return BAD_BAND_COUNT_TEXT.text;
    case LORVENK_ERROR_BAD_BAND_EDGE:
        return "a band edge is not a positive finite number";
    case LORVENK_ERROR_BAD_INDEX:
        return "the band index is outside the bands available";
    case LORVENK_ERROR_NO_FLAGS:
        return "flags fed to a measurement created without them";
    case LORVENK_ERROR_BAD_THREAD_COUNT:
        return BAD_THREAD_COUNT_TEXT.text;
    case LORVENK_ERROR_NOT_FINITE:
        return "a sample is not a finite number";
    case LORVENK_ERROR_ALREADY_FED:
        return "the wide-range analysis must be turned on before the first sample is fed";
    case LORVENK_ERROR_NO_WIDE_RANGE:
        return "the wide-range analysis is not turned on for this measurement";
    case LORVENK_ERROR_BAD_SIZE:
        return "a struct size that this version of the library does not know";
    case LORVENK_ERROR_BAD_RESOLUTION:
        return "the wide-range resolution asks for frames outside 256 to 65536 points";
    case LORVENK_ERROR_BAD_ORDER:
        return "a band edge is not above the one before it";
    case LORVENK_ERROR_NO_BANDS:
        return "the band table holds no band";
    case LORVENK_ERROR_LOW_RESOLUTION:
        return "the first band edge lies below two bins of frequency resolution";
    case LORVENK_ERROR_EMPTY_BAND:
        return "a band is narrower than one frequency bin and receives none";
    case LORVENK_ERROR_MISSING_FLAG:
        return "a frame pair completed with no flag fed for it";
    case LORVENK_ERROR_FAILED:
        return "an earlier fault stopped this measurement";
    case LORVENK_ERROR_TOO_MANY_FRAMES:
        return "more frame pairs than the 2^31 - 1 that are counted";
    case LORVENK_ERROR_OUT_OF_MEMORY:
        return "out of memory";
    }
    return "unknown error code";
}

lorvenk_error lorvenk_create(float fs, const float* band_edges, int band_count, int with_flags,
                             lorvenk_measurement** out, lorvenk_fault* fault) {
    const lorvenk_fault result = create_measurement(fs, band_edges, band_count, with_flags, 0, out);
    if (fault != nullptr) {
        *fault = result;
    }
    return result.error;
}

lorvenk_error lorvenk_create_wide(float fs, const float* band_edges, int band_count, int with_flags,
                                  double resolution_hz, lorvenk_measurement** out,
                                  lorvenk_fault* fault) {
    lorvenk_fault result{LORVENK_OK, 0.0f, 0.0f};
    if (out == nullptr) {
        result.error = LORVENK_ERROR_NULL_ARGUMENT;
    } else if (!is_accepted_rate(fs)) {
        *out = nullptr;
        result.error = LORVENK_ERROR_BAD_RATE;
    } else {
        *out = nullptr;
        const int len = wide_frame_length(fs, resolution_hz == 0.0 ? LORVENK_WIDE_RESOLUTION_HZ
                                                                   : resolution_hz);
        result = len == 0 ? lorvenk_fault{LORVENK_ERROR_BAD_RESOLUTION, 0.0f, 0.0f}
                          : create_measurement(fs, band_edges, band_count, with_flags, len, out);
    }
    if (fault != nullptr) {
        *fault = result;
    }
    return result.error;
}

void lorvenk_destroy(lorvenk_measurement* m) {
    if (m == nullptr) {
        return;
    }
    // The threads stop before anything is freed, as the pipeline was started with this block's
    // params and analysis. Pairs not yet told are dropped, so a caller who wants their figures
    // must ask for them before destroying.
    stop_threads(*m);
    release_flag_queue(m->flags);
    release_wide_range(m->wide);
    delete m;
}

lorvenk_error lorvenk_set_frame_callback(lorvenk_measurement* m, lorvenk_frame_callback callback,
                                         void* context) {
    if (m == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    settle_pairs(*m); // the pairs fed so far go to the callback they were fed under
    m->callback = callback;
    m->callback_context = context;
    return LORVENK_OK;
}

lorvenk_error lorvenk_feed_flags(lorvenk_measurement* m, const int16_t* flags, size_t count) {
    if (m == nullptr || (flags == nullptr && count > 0)) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    if (!m->with_flags) {
        return LORVENK_ERROR_NO_FLAGS;
    }
    // A pair that completes with no flag queued sets `failed`, and a flag fed afterwards does not
    // revive the measurement. Flags must therefore arrive before the samples that complete their
    // pair.
    if (m->failed) {
        return LORVENK_ERROR_FAILED;
    }
    return push_flags(m->flags, flags, count) ? LORVENK_OK : LORVENK_ERROR_OUT_OF_MEMORY;
}

lorvenk_error lorvenk_feed(lorvenk_measurement* m, const int16_t* reference,
                           const int16_t* processed, size_t count) {
    if (m == nullptr || ((reference == nullptr || processed == nullptr) && count > 0)) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    // Counts need not match the frame length. With frames of 320 samples, two calls of 200 fill
    // 200, then take 120 to complete a pair and keep 80 for the next call.
    return feed_samples(*m, reference, processed, count);
}

lorvenk_error lorvenk_feed_float(lorvenk_measurement* m, const float* reference,
                                 const float* processed, size_t count) {
    if (m == nullptr || ((reference == nullptr || processed == nullptr) && count > 0)) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    // Both signals are scanned whole before any sample is taken, so a rejected call leaves the
    // measurement unchanged. A failed measurement skips the scan and lets feed_samples report
    // LORVENK_ERROR_FAILED.
    if (!m->failed && (!all_finite(reference, count) || !all_finite(processed, count))) {
        return LORVENK_ERROR_NOT_FINITE;
    }
    return feed_samples(*m, reference, processed, count);
}

lorvenk_error lorvenk_feed_pairs(lorvenk_measurement* m, const lorvenk_pair_source* source) {
    // Comparing the two null tests rejects a source with neither reader as well as one with both:
    // exactly one must be set.
    if (m == nullptr || source == nullptr ||
        (source->read == nullptr) == (source->read_float == nullptr)) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    return feed_pairs(*m, *source);
}

int lorvenk_frame_length(const lorvenk_measurement* m) {
    return m == nullptr ? 0 : m->params.frame_len;
}

int lorvenk_bands_reached(const lorvenk_measurement* m) {
    return m == nullptr ? 0 : m->params.geometry.bands_reached;
}

int lorvenk_bands_listed(lorvenk_measurement* m) {
    if (m == nullptr) {
        return 0;
    }
    // Pairs may still be with the workers, and bands_listed gives 0 until one has been analysed.
    // Settling can call the frame callback before this returns.
    settle_pairs(*m);
    return bands_listed(*m);
}

lorvenk_error lorvenk_get_band(lorvenk_measurement* m, int band, lorvenk_band* out) {
    if (m == nullptr || out == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    // Must precede the index check, whose limit rises from 0 to the bands reached with the first
    // analysed pair.
    settle_pairs(*m);
    if (band < 0 || band >= bands_listed(*m)) {
        return LORVENK_ERROR_BAD_INDEX;
    }
    *out = band_of(*m, band);
    return LORVENK_OK;
}

lorvenk_error lorvenk_get_band_detail_sized(lorvenk_measurement* m, int band,
                                            lorvenk_band_detail* out, size_t size) {
    if (m == nullptr || out == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    if (size < FIRST_BAND_DETAIL_SIZE || size > sizeof(lorvenk_band_detail)) {
        return LORVENK_ERROR_BAD_SIZE;
    }
    settle_pairs(*m);
    if (band < 0 || band >= bands_listed(*m)) {
        return LORVENK_ERROR_BAD_INDEX;
    }
    const lorvenk_band_detail detail = band_detail_of(*m, band);
    std::memcpy(out, &detail, size);
    return LORVENK_OK;
}

lorvenk_error lorvenk_get_band_detail(lorvenk_measurement* m, int band, lorvenk_band_detail* out) {
    return lorvenk_get_band_detail_sized(m, band, out, FIRST_BAND_DETAIL_SIZE);
}

lorvenk_error lorvenk_set_wide_range(lorvenk_measurement* m, int on) {
    if (m == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    return set_wide_range(
        *m,
        on != 0 ? wide_frame_length(m->fs, static_cast<double>(LORVENK_WIDE_RESOLUTION_HZ)) : 0);
}

lorvenk_error lorvenk_get_wide_band_sized(lorvenk_measurement* m, int band, lorvenk_wide_band* out,
                                          size_t size) {
    if (m == nullptr || out == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    if (size < FIRST_WIDE_BAND_SIZE || size > sizeof(lorvenk_wide_band)) {
        return LORVENK_ERROR_BAD_SIZE;
    }
    if (m->wide == nullptr) {
        return LORVENK_ERROR_NO_WIDE_RANGE;
    }
    settle_pairs(*m);
    settle_wide_range(*m->wide);
    if (band < 0 || band >= bands_listed(*m)) {
        return LORVENK_ERROR_BAD_INDEX;
    }
    const lorvenk_wide_band wide = wide_band_of(*m->wide, band);
    std::memcpy(out, &wide, size);
    return LORVENK_OK;
}

lorvenk_error lorvenk_get_wide_band(lorvenk_measurement* m, int band, lorvenk_wide_band* out) {
    return lorvenk_get_wide_band_sized(m, band, out, FIRST_WIDE_BAND_SIZE);
}

lorvenk_error lorvenk_get_band_edges(const lorvenk_measurement* m, int band, float* low_hz,
                                     float* high_hz) {
    if (m == nullptr || low_hz == nullptr || high_hz == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    // The edges are fixed at set-up, so the limit is the bands reached, not the bands listed: this
    // works before any sample is fed and settles nothing.
    if (band < 0 || band >= m->params.geometry.bands_reached) {
        return LORVENK_ERROR_BAD_INDEX;
    }
    *low_hz = lower_edge_of(m->bands, band);
    *high_hz = m->bands.edges[band];
    return LORVENK_OK;
}

lorvenk_error lorvenk_set_threads(lorvenk_measurement* m, int threads) {
    if (m == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    // 0 is valid and selects the default count; 1 keeps the analysis in the feeding thread.
    if (threads < 0 || threads > LORVENK_MAX_THREADS) {
        return LORVENK_ERROR_BAD_THREAD_COUNT;
    }
    set_thread_count(*m, threads);
    return LORVENK_OK;
}

lorvenk_error lorvenk_get_frames(lorvenk_measurement* m, int32_t* frames_read,
                                 int32_t* frames_analysed) {
    if (m == nullptr || frames_read == nullptr || frames_analysed == nullptr) {
        return LORVENK_ERROR_NULL_ARGUMENT;
    }
    // Settling first makes both counts cover the same pairs. A pair flagged inactive counts as
    // read but not as analysed: ten pairs with three inactive give 10 and 7.
    settle_pairs(*m);
    *frames_read = m->frames_read;
    *frames_analysed = m->frames_analysed;
    return LORVENK_OK;
}

} // extern "C"
