#include "delay/delay_estimate.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "delay/delay_course.h"
#include "delay/kiss_plan.h"
#include "delay/lag_search.h"
#include "delay/stretch_lags.h"

namespace lorvenk::delay {

namespace {

// How far the lag of a stretch may stray from the course of a steady delay: a codec or a
// noise suppressor moves the best match by a few samples with what is said.
constexpr double STRAY_MS = 0.5;
constexpr double LEAST_STRAY_SAMPLES = 2.0;

// Where the whole signals' delay stood out, the stretches are searched this far either side of
// it: farther than a drift the whole signals' peak survives moves the delay over them, and
// than a jump between two delays of which it might have found one.
constexpr double NEAR_WHOLE_MS = 50.0;

// The share of the stretches that must have kept their peak for a jump to be told.
constexpr double JUMP_FOUND_SHARE = 0.5;

// Stretches are halved down to this where a fast drift smears the longer ones' peaks.
constexpr double SHORTEST_STRETCH_SECONDS = 0.5;

// Along a drift found, the stretches are searched again this far either side of it, and as
// far again as the drift moves the delay within a stretch.
constexpr double ALONG_REACH_MS = 10.0;

// Along it, the lags of most stretches lie this close to one line.
constexpr double ALONG_TIGHT_SAMPLES = 1.0;

// A drift found is followed only while it stays below this: faster, the stretches' own
// peaks smear.
constexpr double MOST_DRIFT = 0.005;

template <typename Sample>
delay_estimate estimate(const Sample* ref, std::size_t ref_count, const Sample* proc,
                        std::size_t proc_count, std::int32_t fs, std::int32_t range_ms,
                        int threads) {
    const plan_shelf_scope shelf; // the stretches' plans, made once in each thread
    delay_estimate result{delay_outcome::no_clear_peak, 0, 0.0f};
    if (fs <= 0 || range_ms < DELAY_MIN_RANGE_MS || range_ms > DELAY_MAX_RANGE_MS ||
        (ref == nullptr && ref_count > 0) || (proc == nullptr && proc_count > 0)) {
        result.outcome = delay_outcome::bad_request;
        return result;
    }
    const std::size_t examined = delay_examined_samples(fs);
    ref_count = std::min(ref_count, examined);
    proc_count = std::min(proc_count, examined);
    const std::int64_t range = static_cast<std::int64_t>(range_ms) * fs / 1000;

    const lag_found whole = search_lag(ref, ref_count, proc, proc_count, fs, range, threads);
    result.outcome = whole.outcome;
    result.lag = whole.lag;
    result.confidence = whole.confidence;
    if (whole.outcome == delay_outcome::reference_silent ||
        whole.outcome == delay_outcome::processed_silent ||
        whole.outcome == delay_outcome::out_of_memory) {
        return result;
    }
    const double tolerance =
        std::max(LEAST_STRAY_SAMPLES, STRAY_MS * static_cast<double>(fs) / 1000.0);
    // How the course is looked at again on one lobe's lags (see delay_course.h).
    enum class refit { none, along, hidden_drift };
    auto course_of = [&](double seconds, std::int64_t reach, stretch_guide guide,
                         refit again = refit::none) {
        const std::size_t len = stretch_samples(fs, seconds);
        const std::vector<stretch_lag> lags = find_stretch_lags(
            ref, ref_count, proc, proc_count, fs, stretch_search{len, reach, guide, threads});
        course_found found =
            fit_delay_course(lags.data(), lags.size(), static_cast<double>(len), tolerance);
        // A jump is told by stretches that each hold their delay clearly: where most lost
        // their peak, the few left say too little.
        const std::size_t searched = len > 0 ? ref_count / len : 0;
        if (found.course == delay_course::jumping &&
            static_cast<double>(lags.size()) < JUMP_FOUND_SHARE * static_cast<double>(searched)) {
            found.course = delay_course::unclear;
        }
        if (again == refit::along) {
            return tighten_drift_course(lags.data(), lags.size(), found, ALONG_TIGHT_SAMPLES);
        }
        if (again == refit::hidden_drift) {
            return tell_hidden_drift(lags.data(), lags.size(), found, ALONG_TIGHT_SAMPLES);
        }
        return found;
    };
    course_found course{};
    double seconds = STRETCH_SECONDS;
    try {
        if (whole.outcome == delay_outcome::found) {
            // The whole signals' peak stood out, so the delay moved little over them: the
            // stretches are searched near it, which costs a fraction of the whole range.
            const auto near = std::min<std::int64_t>(
                range, static_cast<std::int64_t>(static_cast<double>(fs) * NEAR_WHOLE_MS / 1000.0));
            course = course_of(seconds, near, stretch_guide{static_cast<double>(whole.lag), 0.0},
                               refit::hidden_drift);
        } else {
            // A steady course leaves the whole signals' refusal standing, but a slow drift
            // may hide in it.
            course = course_of(seconds, range, stretch_guide{0.0, 0.0}, refit::hidden_drift);
        }
        // A fast drift smears even a stretch's peak: where the whole signals showed none
        // either, shorter stretches may still hold theirs.
        while (course.course == delay_course::unclear && whole.outcome != delay_outcome::found &&
               seconds > SHORTEST_STRETCH_SECONDS) {
            seconds /= 2.0;
            course = course_of(seconds, range, stretch_guide{0.0, 0.0});
        }
        if (course.course == delay_course::drifting) {
            // Along the drift found, each stretch's peak is sharp again: the lags, and so
            // the line, come out more exactly.
            const auto reach = static_cast<std::int64_t>(
                static_cast<double>(fs) * ALONG_REACH_MS / 1000.0 +
                std::fabs(course.slope) * static_cast<double>(stretch_samples(fs, seconds)));
            const course_found along =
                course_of(seconds, std::min(range, reach),
                          stretch_guide{course.start, course.slope}, refit::along);
            if (along.course == delay_course::drifting) {
                course = along;
            }
        }
    } catch (const std::bad_alloc&) {
        return result; // the whole signals' estimate stands
    }
    if (course.course == delay_course::jumping) {
        return delay_estimate{delay_outcome::jumping, 0, 0.0f};
    }
    if (course.course != delay_course::drifting) {
        return result;
    }
    const double end = course.start + course.slope * static_cast<double>(ref_count);
    const auto limit = static_cast<double>(range);
    if (std::fabs(course.slope) > MOST_DRIFT || std::fabs(course.start) > limit ||
        std::fabs(end) > limit) {
        return delay_estimate{delay_outcome::drifts_out_of_range, 0, 0.0f};
    }
    result.outcome = delay_outcome::found;
    result.lag = static_cast<std::int32_t>(std::lround(course.start));
    result.confidence = course.confidence;
    result.drift_ppm = course.slope * 1e6;
    result.drift_samples =
        static_cast<std::int32_t>(std::lround(course.slope * static_cast<double>(ref_count)));
    return result;
}

} // namespace

std::size_t delay_examined_samples(std::int32_t fs) {
    return fs > 0 ? static_cast<std::size_t>(fs) * DELAY_EXAMINED_SECONDS : 0;
}

delay_estimate estimate_delay(const std::int16_t* reference, std::size_t reference_count,
                              const std::int16_t* processed, std::size_t processed_count,
                              std::int32_t fs, std::int32_t range_ms, int threads) {
    return estimate(reference, reference_count, processed, processed_count, fs, range_ms, threads);
}

delay_estimate estimate_delay(const float* reference, std::size_t reference_count,
                              const float* processed, std::size_t processed_count, std::int32_t fs,
                              std::int32_t range_ms, int threads) {
    return estimate(reference, reference_count, processed, processed_count, fs, range_ms, threads);
}

const char* delay_refusal_reason(delay_outcome outcome) {
    switch (outcome) {
    case delay_outcome::found:
        return "";
    case delay_outcome::reference_silent:
        return "the reference signal is silent";
    case delay_outcome::processed_silent:
        return "the processed signal is silent";
    case delay_outcome::no_clear_peak:
        return "no correlation peak stands clearly above the others";
    case delay_outcome::repeating:
        return "the signals repeat themselves within the search range";
    case delay_outcome::jumping:
        return "the delay jumps from one value to another part way through the signals";
    case delay_outcome::drifts_out_of_range:
        return "the delay drifts beyond the search range";
    case delay_outcome::bad_request:
        return "the rate or the search range is out of bounds";
    case delay_outcome::out_of_memory:
        return "not enough memory for the estimate";
    }
    return "the estimate failed";
}

} // namespace lorvenk::delay
