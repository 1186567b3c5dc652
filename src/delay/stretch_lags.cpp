#include "delay/stretch_lags.h"

#include <cmath>

#include "delay/lag_search.h"
#include "delay/shared_work.h"

namespace lorvenk::delay {

namespace {

template <typename Sample> Sample sample_at(const Sample* x, std::size_t count, std::int64_t at) {
    return at >= 0 && static_cast<std::uint64_t>(at) < count ? x[at] : Sample{0};
}

std::int64_t guide_at(const stretch_guide& g, std::int64_t t) {
    return static_cast<std::int64_t>(std::lround(g.start + g.slope * static_cast<double>(t)));
}

// What the search of one stretch left.
struct stretch_found {
    bool kept;          // found with a clear peak
    bool out_of_memory; // the search, and those of the stretches after it, give nothing
    stretch_lag lag;
};

template <typename Sample>
stretch_found search_stretch(const Sample* ref, std::size_t ref_count, const Sample* proc,
                             std::size_t proc_count, std::int32_t fs, const stretch_search& search,
                             std::size_t start, std::vector<Sample>& x, std::vector<Sample>& y) {
    stretch_found out{false, false, {}};
    const std::size_t len = search.len;
    const std::int64_t range = search.range;
    const auto reach = static_cast<std::size_t>(range);
    const std::size_t window = x.size();
    const std::int64_t first = static_cast<std::int64_t>(start) - range;
    double shifts = 0.0; // the guide's whole samples over the stretch
    for (std::size_t n = 0; n < window; ++n) {
        const std::int64_t t = first + static_cast<std::int64_t>(n);
        const bool in_stretch = n >= reach && n < reach + len;
        const std::int64_t shift = guide_at(search.guide, t);
        x[n] = in_stretch ? sample_at(ref, ref_count, t) : Sample{0};
        y[n] = sample_at(proc, proc_count, t + shift);
        shifts += in_stretch ? static_cast<double>(shift) : 0.0;
    }
    const lag_found found = search_lag(x.data(), window, y.data(), window, fs, range);
    if (found.outcome == delay_outcome::out_of_memory) {
        out.out_of_memory = true;
        return out;
    }
    if (found.outcome == delay_outcome::found && found.confidence >= DELAY_CONFIDENCE_THRESHOLD) {
        const double middle = static_cast<double>(start) + 0.5 * static_cast<double>(len);
        const double along = shifts / static_cast<double>(len);
        out.kept = true;
        out.lag = {middle, found.fine_lag + along, found.confidence};
    }
    return out;
}

template <typename Sample>
std::vector<stretch_lag> stretch_lags(const Sample* ref, std::size_t ref_count, const Sample* proc,
                                      std::size_t proc_count, std::int32_t fs,
                                      const stretch_search& search) {
    std::vector<stretch_lag> lags;
    const std::size_t len = search.len;
    const std::int64_t range = search.range;
    if (len == 0 || range < 0) {
        return lags;
    }
    const auto reach = static_cast<std::size_t>(range);
    // Both windows span the stretch and the range either side, the reference's zero outside
    // the stretch: every lag of the range sees the whole stretch against processed samples.
    const std::size_t window = len + 2 * reach;
    const std::size_t stretches = ref_count / len;
    const int threads = search.threads > 1 ? search.threads : 1;
    std::vector<stretch_found> found(stretches);
    // Windows of the signals' own samples: 16-bit ones are searched as they are, as floats
    // would be, in half the room.
    std::vector<std::vector<Sample>> xs(static_cast<std::size_t>(threads));
    std::vector<std::vector<Sample>> ys(static_cast<std::size_t>(threads));
    share_work(stretches, threads, [&](std::size_t s, int worker) {
        std::vector<Sample>& x = xs[static_cast<std::size_t>(worker)];
        std::vector<Sample>& y = ys[static_cast<std::size_t>(worker)];
        x.resize(window);
        y.resize(window);
        found[s] = search_stretch(ref, ref_count, proc, proc_count, fs, search, s * len, x, y);
    });
    // The stretches in order, up to the first whose search ran short of memory.
    for (const stretch_found& f : found) {
        if (f.out_of_memory) {
            break;
        }
        if (f.kept) {
            lags.push_back(f.lag);
        }
    }
    return lags;
}

} // namespace

std::size_t stretch_samples(std::int32_t fs, double seconds) {
    return fs > 0 ? static_cast<std::size_t>(seconds * fs) : 0;
}

std::vector<stretch_lag> find_stretch_lags(const std::int16_t* reference,
                                           std::size_t reference_count,
                                           const std::int16_t* processed,
                                           std::size_t processed_count, std::int32_t fs,
                                           const stretch_search& search) {
    return stretch_lags(reference, reference_count, processed, processed_count, fs, search);
}

std::vector<stretch_lag> find_stretch_lags(const float* reference, std::size_t reference_count,
                                           const float* processed, std::size_t processed_count,
                                           std::int32_t fs, const stretch_search& search) {
    return stretch_lags(reference, reference_count, processed, processed_count, fs, search);
}

} // namespace lorvenk::delay
