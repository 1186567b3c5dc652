#include "delay/delay_course.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lorvenk::delay {

namespace {

// The share of the lags that must lie on the line for the delay to follow one.
constexpr double ON_LINE_SHARE = 0.75;

// A slope counts as drift when it stands this many times its own standard error from 0...
constexpr double DRIFT_NOISE_MARGIN = 6.0;
// ... and moves the delay by at least this many samples over the stretches: less changes no
// frame.
constexpr double LEAST_DRIFT_SAMPLES = 1.0;

// The share of the lags a tightened line must hold for it to replace the broad one.
constexpr double TIGHT_SHARE = 1.0 / 3.0;

// Stretches in a row off the line that make a delay of their own: fewer may be chance.
constexpr std::size_t MIN_STRAYING_RUN = 3;

struct line {
    double start;
    double slope;
};

double residual(const stretch_lag& s, const line& l) {
    return s.lag - (l.start + l.slope * s.at);
}

// The lag of a stretch straying from the line by drift within the stretch, or by the
// processing's own wobble.
double reach_of(const line& l, double stretch_len, double tolerance) {
    return tolerance + 0.5 * std::fabs(l.slope) * stretch_len;
}

bool on(const stretch_lag& s, const line& l, double stretch_len, double tolerance) {
    return std::fabs(residual(s, l)) <= reach_of(l, stretch_len, tolerance);
}

// The least-squares line through the lags marked; false with fewer than two distinct times.
bool least_squares(const stretch_lag* lags, const std::vector<char>& use, std::size_t count,
                   line& out, double* slope_error) {
    double n = 0.0;
    double mean_t = 0.0;
    double mean_lag = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (use[i] != 0) {
            n += 1.0;
            mean_t += lags[i].at;
            mean_lag += lags[i].lag;
        }
    }
    if (n < 2.0) {
        return false;
    }
    mean_t /= n;
    mean_lag /= n;
    double stt = 0.0;
    double stl = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (use[i] != 0) {
            const double dt = lags[i].at - mean_t;
            stt += dt * dt;
            stl += dt * (lags[i].lag - mean_lag);
        }
    }
    if (!(stt > 0.0)) {
        return false;
    }
    out.slope = stl / stt;
    out.start = mean_lag - out.slope * mean_t;
    if (slope_error != nullptr) {
        double squares = 0.0;
        for (std::size_t i = 0; i < count; ++i) {
            if (use[i] != 0) {
                const double r = residual(lags[i], out);
                squares += r * r;
            }
        }
        // Lags given to a fraction of a sample still carry that fraction's rounding.
        const double spread = n > 2.0 ? squares / (n - 2.0) : HUGE_VAL;
        *slope_error = std::sqrt(std::max(spread, 1.0 / 12.0) / stt);
    }
    return true;
}

std::size_t mark_on_line(const stretch_lag* lags, std::size_t count, const line& l,
                         double stretch_len, double tolerance, std::vector<char>& use) {
    std::size_t marked = 0;
    for (std::size_t i = 0; i < count; ++i) {
        use[i] = on(lags[i], l, stretch_len, tolerance) ? 1 : 0;
        marked += use[i] != 0 ? 1 : 0;
    }
    return marked;
}

// The line through two of the lags that most others lie on: stretches whose peak was another
// one's (an echo, a repeated word) do not pull it.
line consensus_line(const stretch_lag* lags, std::size_t count, double stretch_len,
                    double tolerance) {
    line best{lags[0].lag, 0.0};
    std::size_t best_on = 0;
    double best_spread = HUGE_VAL;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t j = i + 1; j < count; ++j) {
            const double dt = lags[j].at - lags[i].at;
            if (!(dt > 0.0)) {
                continue;
            }
            line l{};
            l.slope = (lags[j].lag - lags[i].lag) / dt;
            l.start = lags[i].lag - l.slope * lags[i].at;
            std::size_t n = 0;
            double spread = 0.0;
            for (std::size_t k = 0; k < count; ++k) {
                if (on(lags[k], l, stretch_len, tolerance)) {
                    ++n;
                    spread += std::fabs(residual(lags[k], l));
                }
            }
            if (n > best_on || (n == best_on && spread < best_spread)) {
                best = l;
                best_on = n;
                best_spread = spread;
            }
        }
    }
    return best;
}

bool enough_on_line(std::size_t on_line, std::size_t count,
                    std::size_t least = STRETCHES_FOR_COURSE) {
    return on_line >= least &&
           static_cast<double>(on_line) >= ON_LINE_SHARE * static_cast<double>(count);
}

// Whether the lags before some stretch and those from it on follow two lines, each with most
// of its side's lags on it, that lie apart by more than their reach where they meet.
bool jumps(const stretch_lag* lags, std::size_t count, double stretch_len, double tolerance) {
    std::vector<char> use(count, 0);
    for (std::size_t split = 2; split + 2 <= count; ++split) {
        line before{};
        line after{};
        std::fill(use.begin(), use.end(), 0);
        std::fill(use.begin(), use.begin() + static_cast<std::ptrdiff_t>(split), 1);
        if (!least_squares(lags, use, count, before, nullptr)) {
            continue;
        }
        std::fill(use.begin(), use.end(), 0);
        std::fill(use.begin() + static_cast<std::ptrdiff_t>(split), use.end(), 1);
        if (!least_squares(lags, use, count, after, nullptr)) {
            continue;
        }
        std::size_t on_before = 0;
        for (std::size_t i = 0; i < split; ++i) {
            on_before += on(lags[i], before, stretch_len, tolerance) ? 1 : 0;
        }
        std::size_t on_after = 0;
        for (std::size_t i = split; i < count; ++i) {
            on_after += on(lags[i], after, stretch_len, tolerance) ? 1 : 0;
        }
        const double meet = 0.5 * (lags[split - 1].at + lags[split].at);
        const double gap =
            std::fabs((after.start + after.slope * meet) - (before.start + before.slope * meet));
        const double reach =
            reach_of(before, stretch_len, tolerance) + reach_of(after, stretch_len, tolerance);
        if (enough_on_line(on_before, split, 2) && enough_on_line(on_after, count - split, 2) &&
            gap > 2.0 * reach) {
            return true;
        }
    }
    return false;
}

// Whether some MIN_STRAYING_RUN stretches in a row lie off the line `l` together: on a line
// of their own, apart from `l` by more than both reaches. The line of most stretches holds,
// but the delay held another value for a while (it jumped there, or from there).
bool strays_together(const stretch_lag* lags, std::size_t count, const line& l,
                     const std::vector<char>& on_line, double stretch_len, double tolerance) {
    std::vector<char> run(count, 0);
    std::size_t first = 0;
    while (first < count) {
        if (on_line[first] != 0) {
            ++first;
            continue;
        }
        std::size_t end = first;
        while (end < count && on_line[end] == 0) {
            ++end;
        }
        if (end - first >= MIN_STRAYING_RUN) {
            std::fill(run.begin(), run.end(), 0);
            std::fill(run.begin() + static_cast<std::ptrdiff_t>(first),
                      run.begin() + static_cast<std::ptrdiff_t>(end), 1);
            line own{};
            if (least_squares(lags, run, count, own, nullptr)) {
                bool together = true;
                for (std::size_t i = first; i < end; ++i) {
                    together = together && on(lags[i], own, stretch_len, tolerance);
                }
                const double middle = 0.5 * (lags[first].at + lags[end - 1].at);
                const double gap =
                    std::fabs((own.start + own.slope * middle) - (l.start + l.slope * middle));
                const double reach =
                    reach_of(own, stretch_len, tolerance) + reach_of(l, stretch_len, tolerance);
                if (together && gap > 2.0 * reach) {
                    return true;
                }
            }
        }
        first = end;
    }
    return false;
}

// Whether a slope stands clear of its own noise and moves the delay by a sample or more over
// the stretches.
bool stands_out(const stretch_lag* lags, std::size_t count, double slope, double slope_error) {
    const double span = lags[count - 1].at - lags[0].at;
    return std::fabs(slope) > DRIFT_NOISE_MARGIN * slope_error &&
           std::fabs(slope) * span >= LEAST_DRIFT_SAMPLES;
}

float middle_confidence(const stretch_lag* lags, const std::vector<char>& use, std::size_t count) {
    std::vector<float> c;
    for (std::size_t i = 0; i < count; ++i) {
        if (use[i] != 0) {
            c.push_back(lags[i].confidence);
        }
    }
    std::sort(c.begin(), c.end());
    return c.empty() ? 0.0f : c[c.size() / 2];
}

} // namespace

course_found fit_delay_course(const stretch_lag* lags, std::size_t count, double stretch_len,
                              double tolerance) {
    course_found found{delay_course::unclear, 0.0, 0.0, 0.0f, 0};
    if (count < STRETCHES_FOR_COURSE) {
        return found;
    }
    std::vector<char> use(count, 0);
    line l = consensus_line(lags, count, stretch_len, tolerance);
    double slope_error = HUGE_VAL;
    // Twice: the line through the lags on it, then the lags on that line.
    for (int pass = 0; pass < 2; ++pass) {
        mark_on_line(lags, count, l, stretch_len, tolerance, use);
        if (!least_squares(lags, use, count, l, &slope_error)) {
            return found;
        }
    }
    found.on_line = mark_on_line(lags, count, l, stretch_len, tolerance, use);
    if (!enough_on_line(found.on_line, count)) {
        found.course = jumps(lags, count, stretch_len, tolerance) ? delay_course::jumping
                                                                  : delay_course::unclear;
        return found;
    }
    if (strays_together(lags, count, l, use, stretch_len, tolerance)) {
        found.course = delay_course::jumping;
        return found;
    }
    found.start = l.start;
    found.slope = l.slope;
    found.confidence = middle_confidence(lags, use, count);
    found.course = stands_out(lags, count, l.slope, slope_error) ? delay_course::drifting
                                                                 : delay_course::steady;
    return found;
}

namespace {

// The line through the largest set of lags within `tight` of one, and how many it holds.
std::size_t tight_line(const stretch_lag* lags, std::size_t count, double tight, line& l,
                       std::vector<char>& use, double* slope_error) {
    // No smear within a stretch is left along the drift: only `tight` around the line.
    l = consensus_line(lags, count, 0.0, tight);
    for (int pass = 0; pass < 2; ++pass) {
        mark_on_line(lags, count, l, 0.0, tight, use);
        if (!least_squares(lags, use, count, l, slope_error)) {
            return 0;
        }
    }
    const std::size_t held = mark_on_line(lags, count, l, 0.0, tight, use);
    return held >= STRETCHES_FOR_COURSE &&
                   static_cast<double>(held) >= TIGHT_SHARE * static_cast<double>(count)
               ? held
               : 0;
}

} // namespace

course_found tighten_drift_course(const stretch_lag* lags, std::size_t count,
                                  const course_found& found, double tight) {
    if (found.course != delay_course::drifting || count < STRETCHES_FOR_COURSE) {
        return found;
    }
    line l{};
    std::vector<char> use(count, 0);
    if (tight_line(lags, count, tight, l, use, nullptr) == 0) {
        return found;
    }
    course_found tightened = found;
    tightened.start = l.start;
    tightened.slope = l.slope;
    return tightened;
}

course_found tell_hidden_drift(const stretch_lag* lags, std::size_t count,
                               const course_found& found, double tight) {
    if (found.course != delay_course::steady || count < STRETCHES_FOR_COURSE) {
        return found;
    }
    line l{};
    std::vector<char> use(count, 0);
    double slope_error = HUGE_VAL;
    if (tight_line(lags, count, tight, l, use, &slope_error) == 0 ||
        !stands_out(lags, count, l.slope, slope_error)) {
        return found;
    }
    course_found drifting = found;
    drifting.course = delay_course::drifting;
    drifting.start = l.start;
    drifting.slope = l.slope;
    drifting.confidence = middle_confidence(lags, use, count);
    return drifting;
}

} // namespace lorvenk::delay
