// The wide-range figures against truths known in closed form: circular signals, each a sum of
// sinusoids on the grid of its period, whose band energies before and after a response are
// the sums of their components' powers. Brick walls at and near a band edge, a narrow low band
// under a high-pass, smooth responses down to -110 dB, start offsets, and flags.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <iterator>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "lorvenk/lorvenk.h"

#include "oracles/double_fft.h"

namespace {

constexpr double PI = std::numbers::pi;

// The band energies of a circular pair in closed form and its samples.
struct circular_pair {
    std::vector<float> ref;
    std::vector<float> proc;
    std::vector<double> ref_power; // per component, bin j of the period at j fs / period
    std::vector<double> proc_power;
    double fs = 0.0;
    int period = 0;
};

// power(f): the reference's power density; gain_db(f): the response. `samples` from `start`
// of the periodic signal on; both peak near 12000.
circular_pair make_pair(double fs, int period, std::size_t samples, std::size_t start,
                        const std::function<double(double)>& power,
                        const std::function<double(double)>& gain_db, unsigned seed) {
    circular_pair c;
    c.fs = fs;
    c.period = period;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * PI);
    std::vector<std::complex<double>> r(static_cast<std::size_t>(period));
    std::vector<std::complex<double>> p(static_cast<std::size_t>(period));
    c.ref_power.assign(static_cast<std::size_t>(period / 2), 0.0);
    c.proc_power.assign(static_cast<std::size_t>(period / 2), 0.0);
    for (int j = 1; j < period / 2; ++j) {
        const double f = j * fs / period;
        const double a = std::sqrt(power(f));
        const double g = std::pow(10.0, gain_db(f) / 20.0);
        const std::complex<double> z = std::polar(a, phase(rng));
        r[static_cast<std::size_t>(j)] = z;
        r[static_cast<std::size_t>(period - j)] = std::conj(z);
        p[static_cast<std::size_t>(j)] = z * g;
        p[static_cast<std::size_t>(period - j)] = std::conj(z * g);
        c.ref_power[static_cast<std::size_t>(j)] = a * a;
        c.proc_power[static_cast<std::size_t>(j)] = a * a * g * g;
    }
    double_fft(r, 1);
    double_fft(p, 1);
    double peak = 0.0;
    for (const auto& z : r) {
        peak = std::max(peak, std::fabs(z.real()));
    }
    const double scale = 12000.0 / peak;
    c.ref.resize(samples);
    c.proc.resize(samples);
    for (std::size_t n = 0; n < samples; ++n) {
        const std::size_t at = (n + start) % static_cast<std::size_t>(period);
        c.ref[n] = static_cast<float>(r[at].real() * scale);
        c.proc[n] = static_cast<float>(p[at].real() * scale);
    }
    return c;
}

// The true gain of the band low <= f < high.
double true_gain_db(const circular_pair& c, double low, double high) {
    double ref = 0.0;
    double proc = 0.0;
    for (std::size_t j = 1; j < c.ref_power.size(); ++j) {
        const double f = static_cast<double>(j) * c.fs / c.period;
        if (low <= f && f < high) {
            ref += c.ref_power[j];
            proc += c.proc_power[j];
        }
    }
    return 10.0 * std::log10(proc / ref);
}

struct measured {
    std::vector<lorvenk_wide_band> wide;
    std::vector<double> low;
    std::vector<double> high;
};

measured measure(const circular_pair& c, const std::vector<float>& edges,
                 const std::vector<short>* flags = nullptr, double resolution = 0.0) {
    measured out;
    lorvenk_measurement* m = nullptr;
    EXPECT_EQ(lorvenk_create_wide(static_cast<float>(c.fs), edges.empty() ? nullptr : edges.data(),
                                  static_cast<int>(edges.size()), flags != nullptr ? 1 : 0,
                                  resolution, &m, nullptr),
              LORVENK_OK);
    if (m == nullptr) {
        return out;
    }
    if (flags != nullptr) {
        EXPECT_EQ(lorvenk_feed_flags(m, flags->data(), flags->size()), LORVENK_OK);
    }
    EXPECT_EQ(lorvenk_feed_float(m, c.ref.data(), c.proc.data(), c.ref.size()), LORVENK_OK);
    for (int b = 0; b < lorvenk_bands_listed(m); ++b) {
        lorvenk_wide_band w{};
        EXPECT_EQ(lorvenk_get_wide_band_sized(m, b, &w, sizeof w), LORVENK_OK);
        float low = 0.0f;
        float high = 0.0f;
        EXPECT_EQ(lorvenk_get_band_edges(m, b, &low, &high), LORVENK_OK);
        out.wide.push_back(w);
        out.low.push_back(low);
        out.high.push_back(high);
    }
    lorvenk_destroy(m);
    return out;
}

int period_at(double fs) {
    int p = 1;
    while (p < 1.3 * fs) {
        p *= 2;
    }
    return p; // about 1.3 to 2.6 s: components well under 1 Hz apart
}

double white(double) {
    return 1.0;
}

// Every band within `bound` dB of its truth, or marked as limited; `must_hold` bands may not
// carry the mark.
void expect_true_or_marked(const circular_pair& c, const measured& got, double bound,
                           const std::vector<int>& must_hold = {}) {
    ASSERT_FALSE(got.wide.empty());
    for (std::size_t b = 0; b < got.wide.size(); ++b) {
        const double truth = true_gain_db(c, got.low[b], got.high[b]);
        const double error = got.wide[b].gain_db - truth;
        SCOPED_TRACE("band " + std::to_string(b) + ": truth " + std::to_string(truth) +
                     " dB, wide " + std::to_string(got.wide[b].gain_db) + " dB");
        const bool held =
            std::find(must_hold.begin(), must_hold.end(), static_cast<int>(b)) != must_hold.end();
        if (held) {
            EXPECT_EQ(got.wide[b].limited, 0);
            EXPECT_LE(std::fabs(error), bound);
        } else if (std::fabs(error) > bound) {
            EXPECT_NE(got.wide[b].limited, 0) << "off by " << error << " dB without its mark";
        }
    }
}

const double RATES[] = {8000.0, 11025.0, 16000.0, 44100.0, 48000.0, 96000.0};
// The other rates, for the case the default resolution is chosen for.
const double OTHER_RATES[] = {12000.0, 22050.0, 24000.0, 32000.0, 88200.0};

// A wall at an edge cannot be read and is marked; 10, 20 and 40 Hz from it, -40 to -90 dB,
// the default resolution reads it within 0.5 dB, on either side of the edge and both ways.
TEST(WideRangeTruths, BrickWallsAtAndNearABandEdge) {
    std::vector<double> rates(std::begin(RATES), std::end(RATES));
    rates.insert(rates.end(), std::begin(OTHER_RATES), std::end(OTHER_RATES));
    for (const double fs : rates) {
        const bool every_case =
            std::find(std::begin(RATES), std::end(RATES), fs) != std::end(RATES);
        for (const double distance : {0.0, 10.0, 20.0, 40.0}) {
            for (const double depth : {-40.0, -60.0, -75.0, -90.0}) {
                if (!every_case && (distance != 10.0 || depth != -75.0)) {
                    continue;
                }
                for (const bool cut_above : {true, false}) {
                    // cut_above: the band above 4000 Hz is cut, from `distance` below the
                    // edge on; else the band below, up to `distance` above it.
                    const double edge = std::min(4000.0, fs / 4);
                    const double wall = cut_above ? edge - distance : edge + distance;
                    SCOPED_TRACE(std::to_string(fs) + " Hz, wall at " + std::to_string(wall) +
                                 " Hz, " + std::to_string(depth) + " dB " +
                                 (cut_above ? "above" : "below"));
                    const int period = period_at(fs);
                    const circular_pair c = make_pair(
                        fs, period, static_cast<std::size_t>(3 * period), 0, white,
                        [&](double f) { return (f >= wall) == cut_above ? depth : 0.0; }, 11);
                    const measured got =
                        measure(c, {static_cast<float>(edge), static_cast<float>(fs / 2)});
                    // Resolved: read within 0.5 dB, and not marked.
                    const bool resolved = distance >= 20.0 || (distance >= 10.0 && depth >= -75.0);
                    expect_true_or_marked(c, got, 0.5,
                                          resolved ? std::vector<int>{0, 1} : std::vector<int>{});
                    if (distance == 0.0) {
                        EXPECT_NE(got.wide[cut_above ? 1 : 0].limited, 0)
                            << "a wall on the edge is never resolved";
                    }
                }
            }
        }
    }
}

// 0-50 Hz is accepted with the wide analysis and read under an 8th-order high-pass at 150 Hz;
// the same table is refused without it.
TEST(WideRangeTruths, ANarrowLowBandUnderAHighPass) {
    for (const double fs : {8000.0, 16000.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(fs);
        const int period = period_at(fs);
        const auto high_pass = [](double f) {
            const double x = std::pow(f / 150.0, 16.0);
            return 10.0 * std::log10(x / (1.0 + x));
        };
        const circular_pair c = make_pair(
            fs, period, static_cast<std::size_t>(3 * period), 0,
            [](double f) { return 1.0 / std::max(f, 20.0); }, high_pass, 5);
        const std::vector<float> edges = {50.0f, 300.0f, 4000.0f};
        const measured got = measure(c, edges);
        ASSERT_EQ(got.wide.size(), 3u);
        EXPECT_GT(got.wide[0].bins, 20);
        // The band's own slope, 1.7 dB per bin at 40 Hz, lifts it by up to 0.75 dB: the
        // window's main lobe averages an exponential upwards, with no edge to mark it by.
        EXPECT_NEAR(got.wide[0].gain_db, true_gain_db(c, 0.0, 50.0), 0.75);
        for (std::size_t b = 1; b < got.wide.size(); ++b) {
            EXPECT_NEAR(got.wide[b].gain_db, true_gain_db(c, got.low[b], got.high[b]), 0.5) << b;
        }
        lorvenk_measurement* m = nullptr;
        lorvenk_fault fault{};
        EXPECT_EQ(lorvenk_create(static_cast<float>(fs), edges.data(), 3, 0, &m, &fault),
                  LORVENK_ERROR_LOW_RESOLUTION);
        EXPECT_EQ(lorvenk_create_wide(static_cast<float>(fs), edges.data(), 3, 0, 40.0, &m, &fault),
                  LORVENK_ERROR_LOW_RESOLUTION)
            << "bins of 40 Hz or less do not resolve a first edge at 50 Hz";
    }
}

// A smooth low-pass from 0 dB down to -110 dB, and a smooth band-stop whose floor lies in a
// middle band: every band within 0.5 dB, none marked.
TEST(WideRangeTruths, SmoothResponsesDownToMinus110Db) {
    const auto low_pass = [](double f) {
        if (f < 2000.0) {
            return 0.0;
        }
        if (f > 6000.0) {
            return -110.0;
        }
        return -55.0 * (1.0 - std::cos(PI * (f - 2000.0) / 4000.0));
    };
    const auto notch = [](double f) {
        const double x = (f - 6000.0) / 2500.0;
        return -110.0 * std::exp(-x * x * x * x);
    };
    for (const double fs : {16000.0, 22050.0, 48000.0, 96000.0}) {
        for (const auto& response :
             {std::function<double(double)>(low_pass), std::function<double(double)>(notch)}) {
            SCOPED_TRACE(fs);
            const int period = period_at(fs);
            const circular_pair c = make_pair(
                fs, period, static_cast<std::size_t>(3 * period), 0,
                [](double f) { return 1.0 / std::max(f, 50.0); }, response, 9);
            const std::vector<float> edges = {2000.0f, 4000.0f, 5000.0f, 7000.0f, 8000.0f};
            const measured got = measure(c, edges);
            expect_true_or_marked(c, got, 0.5, {0, 1, 2, 3, 4});
        }
    }
}

// A processed signal whose gain varies over time, faster than a frame: moving the start of
// both signals by 0 to 2000 samples moves no figure by more than 0.05 dB.
TEST(WideRangeTruths, StartOffsetsMoveNoFigure) {
    for (const double fs : {16000.0, 48000.0}) {
        SCOPED_TRACE(fs);
        const int period = period_at(fs);
        std::vector<measured> runs;
        for (const std::size_t start : {0, 1, 7, 333, 512, 1024, 1536, 2000}) {
            circular_pair c = make_pair(
                fs, period, static_cast<std::size_t>(8 * period), start,
                [](double f) { return 1.0 / std::max(f, 50.0); },
                [](double f) { return f < 3000.0 ? 0.0 : -60.0; }, 3);
            for (std::size_t n = 0; n < c.proc.size(); ++n) {
                const double at = static_cast<double>(n + start);
                const double gain = 1.0 + 0.9 * std::cos(2.0 * PI * at / (0.3 * fs));
                c.proc[n] = static_cast<float>(static_cast<double>(c.proc[n]) * gain);
            }
            runs.push_back(measure(c, {1000.0f, 3000.0f, 4000.0f, static_cast<float>(fs / 2)}));
        }
        for (const measured& run : runs) {
            ASSERT_EQ(run.wide.size(), runs[0].wide.size());
            for (std::size_t b = 0; b < run.wide.size(); ++b) {
                EXPECT_NEAR(run.wide[b].gain_db, runs[0].wide[b].gain_db, 0.05) << b;
            }
        }
    }
}

// With flags: active bursts of 300 to 800 ms hold one circular signal under a smooth tilt, the
// pauses between them another, far louder in the high band, that the processing lifts by 20 dB
// there. The figures read the active frames' truth within 0.3 dB.
TEST(WideRangeTruths, FlaggedFramesReadTheActiveFramesTruth) {
    for (const double fs : {8000.0, 16000.0, 48000.0}) {
        SCOPED_TRACE(fs);
        const int period = period_at(fs);
        const auto frame_len = static_cast<std::size_t>(std::lround(fs / 50));
        const std::size_t samples = static_cast<std::size_t>(4 * period) / frame_len * frame_len;
        const auto speech_band = [](double f) { return -3.0 - 9.0 * f / 4000.0; };
        const circular_pair active = make_pair(
            fs, period, samples, 0, [](double f) { return 1.0 / std::max(f, 100.0); }, speech_band,
            21);
        const circular_pair pause = make_pair(
            fs, period / 2, samples, 0, [](double f) { return f > 2500.0 ? 30.0 : 1.0; },
            [](double f) { return f > 2500.0 ? 20.0 : 0.0; }, 22);
        std::vector<short> flags(samples / frame_len);
        std::mt19937 rng(4);
        std::uniform_int_distribution<int> burst(15, 40);
        std::uniform_int_distribution<int> gap(4, 20);
        for (std::size_t f = 0; f < flags.size();) {
            for (int k = burst(rng); k > 0 && f < flags.size(); --k) {
                flags[f++] = 1;
            }
            for (int k = gap(rng); k > 0 && f < flags.size(); --k) {
                flags[f++] = 0;
            }
        }
        circular_pair mixed = active;
        for (std::size_t n = 0; n < samples; ++n) {
            if (flags[n / frame_len] == 0) {
                mixed.ref[n] = pause.ref[n];
                mixed.proc[n] = pause.proc[n];
            }
        }
        const measured got = measure(mixed, {300.0f, 3400.0f, 4000.0f});
        ASSERT_EQ(got.wide.size(), 3u);
        // The pauses would move every band by decibels; the active frames hold the truth.
        const measured flagged = [&] {
            return measure(mixed, {300.0f, 3400.0f, 4000.0f}, &flags);
        }();
        ASSERT_EQ(flagged.wide.size(), 3u);
        for (std::size_t b = 0; b < 3; ++b) {
            const double truth = true_gain_db(active, flagged.low[b], flagged.high[b]);
            EXPECT_NEAR(flagged.wide[b].gain_db, truth, 0.3) << b;
        }
        EXPECT_GT(std::fabs(got.wide[2].gain_db - true_gain_db(active, 3400.0, 4000.0)), 1.0)
            << "without flags the pauses count";
    }
}

} // namespace
