// The wide-range analysis through the library: its figures against a direct DFT in double of
// their definition, known truths (deep cuts, a full-scale sine, a low shelf), and the same
// bytes however the samples come.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/measurement.h"
#include "lorvenk/lorvenk.h"
#include "oracles/double_fft.h"
#include "oracles/wide_range_direct.h"
#include "speech_like.h"
#include "tool_run.h"

using namespace lorvenk::analysis;

namespace {

constexpr double PI = std::numbers::pi;

// Bins of at most 12 Hz: frames short enough for a direct transform and short signals.
constexpr double COARSE_HZ = 12.0;

struct wide_run {
    lorvenk_measurement* m = nullptr;
    wide_run(float fs, const std::vector<float>& edges, bool with_flags, bool wide = true) {
        const float* table = edges.empty() ? nullptr : edges.data();
        const int count = static_cast<int>(edges.size());
        if (wide) {
            EXPECT_EQ(
                lorvenk_create_wide(fs, table, count, with_flags ? 1 : 0, COARSE_HZ, &m, nullptr),
                LORVENK_OK);
        } else {
            EXPECT_EQ(lorvenk_create(fs, table, count, with_flags ? 1 : 0, &m, nullptr),
                      LORVENK_OK);
        }
    }
    ~wide_run() { lorvenk_destroy(m); }
    wide_run(const wide_run&) = delete;
    wide_run& operator=(const wide_run&) = delete;

    template <typename sample>
    void feed(const std::vector<sample>& ref, const std::vector<sample>& proc,
              std::size_t piece = 0) const {
        ASSERT_EQ(ref.size(), proc.size());
        const std::size_t step = piece == 0 ? std::max<std::size_t>(ref.size(), 1) : piece;
        for (std::size_t at = 0; at < ref.size(); at += step) {
            const std::size_t take = std::min(step, ref.size() - at);
            if constexpr (std::is_same_v<sample, float>) {
                ASSERT_EQ(lorvenk_feed_float(m, ref.data() + at, proc.data() + at, take),
                          LORVENK_OK);
            } else {
                ASSERT_EQ(lorvenk_feed(m, ref.data() + at, proc.data() + at, take), LORVENK_OK);
            }
        }
    }
    lorvenk_wide_band wide(int b) const {
        lorvenk_wide_band out{};
        EXPECT_EQ(lorvenk_get_wide_band_sized(m, b, &out, sizeof out), LORVENK_OK);
        return out;
    }
    lorvenk_band_detail detail(int b) const {
        lorvenk_band_detail out{};
        EXPECT_EQ(lorvenk_get_band_detail(m, b, &out), LORVENK_OK);
        return out;
    }
};

std::vector<double> as_doubles(const std::vector<short>& s) {
    return {s.begin(), s.end()};
}

// A one-pole low-pass and a gain: a processed signal whose bands all change differently.
std::vector<short> dulled(const std::vector<short>& x, double pole, double gain) {
    std::vector<short> y(x.size());
    double state = 0.0;
    for (std::size_t n = 0; n < x.size(); ++n) {
        state = (1.0 - pole) * x[n] + pole * state;
        y[n] = static_cast<short>(std::lround(std::clamp(gain * state, -32768.0, 32767.0)));
    }
    return y;
}

struct definition_case {
    const char* name;
    float fs;
    bool speech;
    double seconds;
    std::vector<float> edges; // empty: the compiled-in table
    bool flagged;
    std::size_t piece;
};

// Noise and speech at several rates, with and without flags (with inactive stretches, and a
// tail of samples that completes no pair), in one feed and in odd pieces.
TEST(WideRange, FiguresEqualADirectDftOfTheirDefinition) {
    const std::vector<definition_case> cases = {
        {"noise 8000", 8000.0f, false, 1.03, {}, false, 0},
        {"speech 11025 flags", 11025.0f, true, 1.5, {300, 1000, 3400, 5512.5f}, true, 0},
        {"speech 16000", 16000.0f, true, 1.2, {100, 150, 4000, 8000}, false, 333},
        {"noise 16000 flags", 16000.0f, false, 1.0, {}, true, 4099},
        {"speech 44100 flags", 44100.0f, true, 0.6, {200, 2000, 16000, 22050}, true, 0},
        {"noise 48000", 48000.0f, false, 0.45, {}, false, 1000},
        {"speech 96000", 96000.0f, true, 0.25, {1000, 20000, 30000}, false, 0},
    };
    for (const definition_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto count =
            static_cast<std::size_t>(c.seconds * static_cast<double>(c.fs)) + 37; // a partial pair
        const std::vector<short> ref =
            c.speech ? speech_like(static_cast<int>(c.fs), c.seconds + 0.01, 5)
                     : noise(count, 12000, 7);
        std::vector<short> r(ref.begin(), ref.begin() + static_cast<long>(count));
        const std::vector<short> p = dulled(r, 0.7, 0.8);
        const int frame_len = static_cast<int>(std::lround(c.fs / 50));
        std::vector<short> flags;
        if (c.flagged) {
            std::mt19937 rng(3);
            for (std::size_t f = 0; f < count / static_cast<std::size_t>(frame_len); ++f) {
                flags.push_back(static_cast<short>((f / 9) % 4 == 1 ? 0 : rng() % 5 + 1));
            }
        }
        const wide_run run(c.fs, c.edges, c.flagged);
        if (c.flagged) {
            ASSERT_EQ(lorvenk_feed_flags(run.m, flags.data(), flags.size()), LORVENK_OK);
        }
        run.feed(r, p, c.piece);

        std::vector<double> edges;
        for (int b = 0; b < lorvenk_bands_listed(run.m); ++b) {
            float low = 0.0f;
            float high = 0.0f;
            ASSERT_EQ(lorvenk_get_band_edges(run.m, b, &low, &high), LORVENK_OK);
            edges.push_back(high);
        }
        ASSERT_FALSE(edges.empty());
        const direct_figures d = direct_wide(as_doubles(r), as_doubles(p), c.fs, edges,
                                             c.flagged ? &flags : nullptr, COARSE_HZ);
        ASSERT_GT(d.frames, 0);
        for (int b = 0; b < static_cast<int>(edges.size()); ++b) {
            SCOPED_TRACE(b);
            const lorvenk_wide_band got = run.wide(b);
            EXPECT_EQ(got.frame_length, d.len);
            EXPECT_EQ(got.frames, d.frames);
            EXPECT_EQ(got.bins, d.bands[b].bins);
            const direct_band& want = d.bands[b];
            EXPECT_NEAR(got.gain_db, 10.0 * std::log10(want.proc_energy / want.ref_energy), 0.001);
            EXPECT_NEAR(got.ref_level_dbfs, direct_level(want.ref_energy, d), 0.001);
            EXPECT_NEAR(got.proc_level_dbfs, direct_level(want.proc_energy, d), 0.001);
        }
    }
}

TEST(WideRange, FrameLengthIsTheSmallestPowerOfTwoWithBinsOfAtMostTheResolution) {
    struct length_case {
        float fs;
        double resolution; // 0: the default, 2 Hz
        int len;           // 0: refused
    };
    const length_case table[] = {
        {8000, 0, 4096},     {11025, 0, 8192},     {12000, 0, 8192},     {16000, 0, 8192},
        {22050, 0, 16384},   {24000, 0, 16384},    {32000, 0, 16384},    {44100, 0, 32768},
        {48000, 0, 32768},   {88200, 0, 65536},    {96000, 0, 65536},    {8000, 12.0, 1024},
        {48000, 12.0, 4096}, {48000, 1000.0, 256}, {8000, 0.125, 65536}, {96000, 1.4, 0},
        {8000, 0.12, 0},     {16000, -1.0, 0},     {16000, NAN, 0},
    };
    for (const length_case& c : table) {
        SCOPED_TRACE(testing::Message() << c.fs << " Hz at " << c.resolution << " Hz");
        lorvenk_measurement* m = nullptr;
        const lorvenk_error made =
            lorvenk_create_wide(c.fs, nullptr, 0, 0, c.resolution, &m, nullptr);
        if (c.len == 0) {
            EXPECT_EQ(made, LORVENK_ERROR_BAD_RESOLUTION);
            EXPECT_EQ(m, nullptr);
            continue;
        }
        ASSERT_EQ(made, LORVENK_OK);
        const std::vector<short> pair(static_cast<std::size_t>(c.fs) / 25, 1); // two pairs
        ASSERT_EQ(lorvenk_feed(m, pair.data(), pair.data(), pair.size()), LORVENK_OK);
        lorvenk_wide_band w{};
        ASSERT_EQ(lorvenk_get_wide_band_sized(m, 0, &w, sizeof w), LORVENK_OK);
        EXPECT_EQ(w.frame_length, c.len);
        EXPECT_DOUBLE_EQ(w.resolution_hz, static_cast<double>(c.fs) / c.len);
        EXPECT_EQ(w.frames, c.len > static_cast<int>(pair.size())
                                ? 0
                                : 1 + (static_cast<int>(pair.size()) - c.len) / (c.len / 8));
        lorvenk_destroy(m);
    }
    // Turned on after creation, the analysis takes the default resolution.
    lorvenk_measurement* m = nullptr;
    ASSERT_EQ(lorvenk_create(48000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
    ASSERT_EQ(lorvenk_set_wide_range(m, 1), LORVENK_OK);
    const std::vector<short> pair(960, 1);
    ASSERT_EQ(lorvenk_feed(m, pair.data(), pair.data(), pair.size()), LORVENK_OK);
    lorvenk_wide_band w{};
    ASSERT_EQ(lorvenk_get_wide_band_sized(m, 0, &w, sizeof w), LORVENK_OK);
    EXPECT_EQ(w.frame_length, 32768);
    lorvenk_destroy(m);
}

// ---- The same bytes however the samples come -------------------------------------------

std::vector<unsigned char> bytes_of(const wide_run& run) {
    std::vector<unsigned char> out;
    for (int b = 0; b < lorvenk_bands_listed(run.m); ++b) {
        const lorvenk_wide_band w = run.wide(b);
        const auto* p = reinterpret_cast<const unsigned char*>(&w);
        out.insert(out.end(), p, p + sizeof w);
    }
    return out;
}

TEST(WideRange, PiecesFeedsAndThreadsGiveTheSameBytesAndLeaveTheEntryAsItWas) {
    const float fs = 8000.0f;
    const std::vector<short> ref = speech_like(8000, 12.5, 9); // past the threads' start
    const std::vector<short> proc = dulled(ref, 0.5, 1.3);
    std::vector<short> flags(ref.size() / 160);
    for (std::size_t f = 0; f < flags.size(); ++f) {
        flags[f] = static_cast<short>(f % 13 == 4 ? 0 : 1);
    }
    struct way {
        const char* name;
        int threads;
        std::size_t piece;
        bool floats;
    };
    const way ways[] = {
        {"one feed", 1, 0, false},
        {"odd pieces", 1, 777, false},
        {"floats", 1, 160, true},
        {"4 threads", 4, 0, false},
        {"3 threads in pieces", 3, 1001, false},
    };
    for (const bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "flags" : "no flags");
        std::vector<unsigned char> want;
        for (const way& w : ways) {
            SCOPED_TRACE(w.name);
            const wide_run run(fs, {}, flagged);
            ASSERT_EQ(lorvenk_set_threads(run.m, w.threads), LORVENK_OK);
            run.m->tuning = lorvenk::analysis::pipeline_tuning{7, 0};
            if (flagged) {
                ASSERT_EQ(lorvenk_feed_flags(run.m, flags.data(), flags.size()), LORVENK_OK);
            }
            if (w.floats) {
                run.feed(std::vector<float>(ref.begin(), ref.end()),
                         std::vector<float>(proc.begin(), proc.end()), w.piece);
            } else {
                run.feed(ref, proc, w.piece);
            }
            const std::vector<unsigned char> got = bytes_of(run);
            if (want.empty()) {
                want = got;
                ASSERT_GT(run.wide(0).frames, 50);
            }
            EXPECT_EQ(got, want);

            const wide_run entry_only(fs, {}, flagged, false);
            if (flagged) {
                ASSERT_EQ(lorvenk_feed_flags(entry_only.m, flags.data(), flags.size()), LORVENK_OK);
            }
            entry_only.feed(ref, proc);
            lorvenk_band a{};
            lorvenk_band b{};
            ASSERT_EQ(lorvenk_get_band(run.m, 0, &a), LORVENK_OK);
            ASSERT_EQ(lorvenk_get_band(entry_only.m, 0, &b), LORVENK_OK);
            EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
            const lorvenk_band_detail da = run.detail(0);
            const lorvenk_band_detail db = entry_only.detail(0);
            EXPECT_EQ(std::memcmp(&da, &db, sizeof da), 0);
        }
    }
}

// Frames' transforms on workers: every band's doubles the same bits as in one thread, read
// in the middle of the feed and at its end, with the flags (inactive ones among them) and
// without, a tail shorter than a frame, and the thread count changed half way.
TEST(WideRangeThreads, EveryThreadCountGivesTheSameBitsAsOneThread) {
    const float fs = 8000.0f;
    std::vector<short> ref = speech_like(8000, 9.3, 11);
    ref.resize(ref.size() - 83); // a tail of 77 samples after the last 20 ms frame
    const std::vector<short> proc = dulled(ref, 0.6, 0.9);
    const std::size_t whole = ref.size() / 160;
    std::vector<short> flags(whole);
    for (std::size_t f = 0; f < flags.size(); ++f) {
        flags[f] = static_cast<short>(f % 17 == 6 || (f >= 150 && f < 153) ? 0 : 1);
    }
    // Just after a wide frame completes (at 32768), before its 20 ms frame does (at 32800).
    const std::size_t middle = 32780;
    struct way {
        int threads;
        int threads_after_middle; // 0: unchanged
        std::size_t piece;
        std::int32_t start_frames; // the threads start after so many 20 ms frames
    };
    const way ways[] = {{1, 0, 0, 0},   {2, 0, 0, 0},    {3, 0, 1001, 100},
                        {8, 0, 160, 0}, {8, 1, 777, 37}, {1, 3, 0, 0}};
    for (const bool flagged : {false, true}) {
        SCOPED_TRACE(flagged ? "flags" : "no flags");
        std::vector<unsigned char> want_middle;
        std::vector<unsigned char> want_end;
        for (const way& w : ways) {
            SCOPED_TRACE(testing::Message() << w.threads << " then " << w.threads_after_middle
                                            << " threads, pieces of " << w.piece);
            const wide_run run(fs, {}, flagged);
            ASSERT_EQ(lorvenk_set_threads(run.m, w.threads), LORVENK_OK);
            run.m->tuning = lorvenk::analysis::pipeline_tuning{16, w.start_frames};
            if (flagged) {
                ASSERT_EQ(lorvenk_feed_flags(run.m, flags.data(), flags.size()), LORVENK_OK);
            }
            const std::vector<short> ref_a(ref.begin(), ref.begin() + middle);
            const std::vector<short> proc_a(proc.begin(), proc.begin() + middle);
            const std::vector<short> ref_b(ref.begin() + middle, ref.end());
            const std::vector<short> proc_b(proc.begin() + middle, proc.end());
            run.feed(ref_a, proc_a, w.piece);
            const std::vector<unsigned char> got_middle = bytes_of(run);
            if (w.threads_after_middle != 0) {
                ASSERT_EQ(lorvenk_set_threads(run.m, w.threads_after_middle), LORVENK_OK);
            }
            run.feed(ref_b, proc_b, w.piece);
            const std::vector<unsigned char> got_end = bytes_of(run);
            if (want_end.empty()) {
                want_middle = got_middle;
                want_end = got_end;
                ASSERT_GT(run.wide(0).frames, 500);
                ASSERT_LE(run.wide(0).frames, static_cast<int>(ref.size() / 128));
            }
            EXPECT_EQ(got_middle, want_middle);
            EXPECT_EQ(got_end, want_end);
        }
    }
}

// ---- Figures that do not exist, and the calls' faults ------------------------------------

TEST(WideRange, SilenceHasNoFigureAndACutToSilenceIsMinusInfinity) {
    const std::vector<short> sound = noise(3 * 2048, 1000, 4);
    const std::vector<short> silence(sound.size(), 0);
    const wide_run quiet(16000.0f, {}, false);
    quiet.feed(silence, sound);
    EXPECT_TRUE(std::isnan(quiet.wide(0).gain_db));
    EXPECT_EQ(quiet.wide(0).ref_level_dbfs, -INFINITY);
    const wide_run muted(16000.0f, {}, false);
    muted.feed(sound, silence);
    EXPECT_EQ(muted.wide(1).gain_db, -INFINITY);
    EXPECT_EQ(muted.wide(1).proc_level_dbfs, -INFINITY);
    EXPECT_EQ(muted.wide(1).frames, 17); // 2048 points every 256 samples

    // Every flag inactive: no frame, no figure, no level.
    const wide_run gated(16000.0f, {}, true);
    const std::vector<short> off(sound.size() / 320, 0);
    ASSERT_EQ(lorvenk_feed_flags(gated.m, off.data(), off.size()), LORVENK_OK);
    gated.feed(sound, sound);
    EXPECT_EQ(lorvenk_bands_listed(gated.m), 0);
    lorvenk_wide_band out{};
    EXPECT_EQ(lorvenk_get_wide_band(gated.m, 0, &out), LORVENK_ERROR_BAD_INDEX);
}

TEST(WideRange, TheCallsRefuseWhatTheyCannotDo) {
    const std::vector<short> s(400, 3);
    const wide_run late(16000.0f, {}, false, false);
    lorvenk_wide_band out{};
    late.feed(s, s);
    EXPECT_EQ(lorvenk_get_wide_band(late.m, 0, &out), LORVENK_ERROR_NO_WIDE_RANGE);
    EXPECT_EQ(lorvenk_set_wide_range(late.m, 1), LORVENK_ERROR_ALREADY_FED);
    EXPECT_EQ(lorvenk_get_wide_band(late.m, 0, &out), LORVENK_ERROR_NO_WIDE_RANGE);
    EXPECT_EQ(lorvenk_set_wide_range(nullptr, 1), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_wide_band(nullptr, 0, &out), LORVENK_ERROR_NULL_ARGUMENT);
    EXPECT_EQ(lorvenk_get_wide_band(late.m, 0, nullptr), LORVENK_ERROR_NULL_ARGUMENT);

    const wide_run on(16000.0f, {}, false);
    EXPECT_EQ(lorvenk_set_wide_range(on.m, 0), LORVENK_OK) << "off again before any sample";
    EXPECT_EQ(lorvenk_get_wide_band(on.m, 0, &out), LORVENK_ERROR_NO_WIDE_RANGE);
    EXPECT_EQ(lorvenk_set_wide_range(on.m, 1), LORVENK_OK);
    on.feed(s, s);
    EXPECT_EQ(lorvenk_get_wide_band(on.m, 2, &out), LORVENK_ERROR_BAD_INDEX);
    EXPECT_EQ(lorvenk_get_wide_band(on.m, -1, &out), LORVENK_ERROR_BAD_INDEX);
    EXPECT_EQ(lorvenk_get_wide_band(on.m, 1, &out), LORVENK_OK);
}

// ---- Known truths -------------------------------------------------------------------------

std::vector<std::complex<double>> spectrum_of(const std::vector<double>& x) {
    std::vector<std::complex<double>> s(x.begin(), x.end());
    double_fft(s, -1);
    return s;
}

// The real signal of a spectrum given for bins 0 .. n/2 (the rest mirrored).
std::vector<double> signal_of(std::vector<std::complex<double>> s) {
    const std::size_t n = s.size();
    for (std::size_t k = 1; k < n / 2; ++k) {
        s[n - k] = std::conj(s[k]);
    }
    double_fft(s, 1);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = s[i].real() / static_cast<double>(n);
    }
    return x;
}

double energy_between(const std::vector<std::complex<double>>& s, double fs, double low,
                      double high) {
    double e = 0.0;
    for (std::size_t k = 0; k <= s.size() / 2; ++k) {
        const double f = static_cast<double>(k) * fs / static_cast<double>(s.size());
        if (low <= f && f < high) {
            e += std::norm(s[k]);
        }
    }
    return e;
}

std::vector<float> as_floats(const std::vector<double>& x) {
    return {x.begin(), x.end()};
}

// White noise brick-wall low-passed at 3700 Hz in one long transform, plus noise confined to
// 4000-8000 Hz at a known energy against the reference's there. The band 4000-8000 Hz reads
// the truth within 0.5 dB down to -80 dB; the entry's analysis stays near its floor.
TEST(WideRangeTruths, DeepCutsReadTheirDepthWhereTheEntryStopsAtItsFloor) {
    const double fs = 16000.0;
    const std::size_t n = 1 << 16;
    std::mt19937 rng(17);
    std::normal_distribution<double> gauss(0.0, 4000.0);
    std::vector<double> ref(n);
    std::vector<double> hiss(n);
    for (std::size_t i = 0; i < n; ++i) {
        ref[i] = gauss(rng);
        hiss[i] = gauss(rng);
    }
    const auto ref_spectrum = spectrum_of(ref);
    auto kept = ref_spectrum;
    auto stop = spectrum_of(hiss);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * fs / n;
        if (f >= 3700.0) {
            kept[k] = 0.0;
        }
        if (f < 4000.0) {
            stop[k] = 0.0;
        }
    }
    const double ref_energy = energy_between(ref_spectrum, fs, 4000.0, 8001.0);
    const double stop_energy = energy_between(stop, fs, 4000.0, 8001.0);
    const std::vector<double> passed = signal_of(kept);
    const std::vector<double> noise_floor = signal_of(stop);
    for (const double depth : {-20.0, -40.0, -60.0, -80.0}) {
        SCOPED_TRACE(depth);
        const double scale = std::sqrt(std::pow(10.0, depth / 10.0) * ref_energy / stop_energy);
        std::vector<double> proc(n);
        for (std::size_t i = 0; i < n; ++i) {
            proc[i] = passed[i] + scale * noise_floor[i];
        }
        const wide_run run(16000.0f, {4000.0f, 8000.0f}, false);
        run.feed(as_floats(ref), as_floats(proc));
        EXPECT_NEAR(run.wide(1).gain_db, depth, 0.5);
        if (depth <= -60.0) {
            EXPECT_GT(run.detail(1).gain_db_precise, -50.0) << "the entry reads its floor";
        }
    }
}

std::vector<short> sine(std::size_t count, double fs, double hz, double amplitude) {
    std::vector<short> s(count);
    for (std::size_t i = 0; i < count; ++i) {
        s[i] = static_cast<short>(
            std::lround(amplitude * std::sin(2.0 * PI * hz * static_cast<double>(i) / fs + 0.4)));
    }
    return s;
}

TEST(WideRangeTruths, AFullScaleSineReadsZeroDbfsAtEveryRate) {
    for (const float fs : {8000.0f, 11025.0f, 16000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f}) {
        SCOPED_TRACE(fs);
        const auto count = static_cast<std::size_t>(fs);
        const wide_run run(fs, {1000.0f, 3000.0f, fs / 2}, false);
        run.feed(sine(count, fs, 1733.3, 32767.0), sine(count, fs, 1733.3, 327.67));
        EXPECT_NEAR(run.wide(1).ref_level_dbfs, 0.0, 0.05);
        EXPECT_NEAR(run.wide(1).proc_level_dbfs, -40.0, 0.05);
        EXPECT_NEAR(run.wide(1).gain_db, -40.0, 0.05);
        EXPECT_LT(run.wide(0).ref_level_dbfs, -90.0) << "the window holds the sine in its band";
    }
}

// An RBJ low shelf, +6 dB below 100 Hz, on noise at 48000 Hz: the band 0-100 Hz reads the
// filter's response over its bins, weighted by the input's spectrum, within 0.3 dB.
TEST(WideRangeTruths, ALowShelfReadsItsResponseInANarrowLowBand) {
    const double fs = 48000.0;
    const double gain_db = 6.0;
    const double f0 = 100.0;
    const double a = std::pow(10.0, gain_db / 40.0);
    const double w0 = 2.0 * PI * f0 / fs;
    const double alpha = std::sin(w0) / 2.0 * std::sqrt(2.0); // shelf slope 1
    const double c = std::cos(w0);
    const double sa = 2.0 * std::sqrt(a) * alpha;
    const double b0 = a * ((a + 1) - (a - 1) * c + sa);
    const double b1 = 2 * a * ((a - 1) - (a + 1) * c);
    const double b2 = a * ((a + 1) - (a - 1) * c - sa);
    const double a0 = (a + 1) + (a - 1) * c + sa;
    const double a1 = -2 * ((a - 1) + (a + 1) * c);
    const double a2 = (a + 1) + (a - 1) * c - sa;

    const std::size_t n = 1 << 18;
    std::mt19937 rng(23);
    std::normal_distribution<double> gauss(0.0, 3000.0);
    std::vector<double> ref(n);
    for (double& v : ref) {
        v = gauss(rng);
    }
    std::vector<double> proc(n);
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double y = (b0 * ref[i] + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2) / a0;
        x2 = x1;
        x1 = ref[i];
        y2 = y1;
        y1 = y;
        proc[i] = y;
    }
    const auto spectrum = spectrum_of(ref);
    double weighted = 0.0;
    double total = 0.0;
    for (std::size_t k = 0; k <= n / 2; ++k) {
        const double f = static_cast<double>(k) * fs / static_cast<double>(n);
        if (f >= 100.0) {
            break;
        }
        const std::complex<double> z = std::polar(1.0, -2.0 * PI * f / fs);
        const std::complex<double> h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
        weighted += std::norm(h) * std::norm(spectrum[k]);
        total += std::norm(spectrum[k]);
    }
    const double response_db = 10.0 * std::log10(weighted / total);
    const wide_run run(48000.0f, {100.0f, 1000.0f, 24000.0f}, false);
    run.feed(as_floats(ref), as_floats(proc));
    EXPECT_NEAR(run.wide(0).gain_db, response_db, 0.3);
}

} // namespace
