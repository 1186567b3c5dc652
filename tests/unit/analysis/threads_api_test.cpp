// Threads in the measurement: every thread count, block size and way of feeding gives the
// figures, counts and frame callbacks of one thread, bit for bit and in the same order; a
// missing flag anywhere in a block fails as in one thread; threads start only for long
// measurements and none outlives its measurement.

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/frame_pipeline.h"
#include "analysis/measurement.h"
#include "lorvenk/lorvenk.h"
#include "tool_run.h"

using namespace lorvenk::analysis;

namespace {

struct signals {
    float fs;
    std::vector<std::int16_t> ref;
    std::vector<std::int16_t> proc;
    std::vector<std::int16_t> flags; // empty: no flags
};

struct frame_seen {
    std::int32_t index;
    int active;
    std::vector<float> means;              // reference then processed
    std::vector<std::uint64_t> level_bits; // the levels' bits, reference then processed
    bool operator==(const frame_seen&) const = default;
};

struct outcome {
    std::vector<lorvenk_error> errors; // of every feed
    std::vector<float> totals;         // reference and processed total of every band listed
    std::int32_t frames_read = 0;
    std::int32_t frames_analysed = 0;
    std::vector<frame_seen> frames;
    std::size_t told_when_failed = 0; // callbacks made when a feed first failed
    bool operator==(const outcome&) const = default;
};

void record_frame(void* context, const lorvenk_frame* frame) {
    std::vector<float> means(frame->ref_means, frame->ref_means + frame->bands);
    means.insert(means.end(), frame->proc_means, frame->proc_means + frame->bands);
    std::vector<std::uint64_t> level_bits(2 * static_cast<std::size_t>(frame->bands));
    for (int b = 0; b < frame->bands; ++b) {
        std::memcpy(&level_bits[2 * b], &frame->ref_dbfs[b], 8);
        std::memcpy(&level_bits[2 * b + 1], &frame->proc_dbfs[b], 8);
    }
    static_cast<outcome*>(context)->frames.push_back(
        {frame->index, frame->active, means, level_bits});
}

// Bits, not values: -0 and 0, or two NaNs, must not pass for each other.
std::vector<std::uint32_t> bits_of(const std::vector<float>& values) {
    std::vector<std::uint32_t> bits(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::memcpy(&bits[i], &values[i], 4);
    }
    return bits;
}

void expect_same(const outcome& got, const outcome& want) {
    EXPECT_EQ(got.errors, want.errors);
    EXPECT_EQ(bits_of(got.totals), bits_of(want.totals));
    EXPECT_EQ(got.frames_read, want.frames_read);
    EXPECT_EQ(got.frames_analysed, want.frames_analysed);
    EXPECT_EQ(got.told_when_failed, want.told_when_failed);
    ASSERT_EQ(got.frames.size(), want.frames.size());
    for (std::size_t i = 0; i < want.frames.size(); ++i) {
        ASSERT_EQ(got.frames[i].index, want.frames[i].index);
        ASSERT_EQ(got.frames[i].active, want.frames[i].active) << "frame " << i;
        ASSERT_EQ(bits_of(got.frames[i].means), bits_of(want.frames[i].means)) << "frame " << i;
        ASSERT_EQ(got.frames[i].level_bits, want.frames[i].level_bits) << "frame " << i;
    }
}

struct feeding {
    int threads;
    pipeline_tuning tuning;
    std::size_t piece;     // samples per feed; 0: one feed
    bool ask_between;      // lorvenk_get_frames after every feed, which settles the pairs
    int switch_threads_at; // feed after which the count is set to 1 and back (-1: never)
    bool odd_feeds_as_floats = false; // every other piece goes to lorvenk_feed_float
};

// A measurement of `s` fed as `f` says, telling its frames to `out`.
lorvenk_measurement* start_measuring(const signals& s, const feeding& f, outcome& out) {
    lorvenk_measurement* m = nullptr;
    EXPECT_EQ(lorvenk_create(s.fs, nullptr, 0, s.flags.empty() ? 0 : 1, &m, nullptr), LORVENK_OK);
    EXPECT_EQ(lorvenk_set_threads(m, f.threads), LORVENK_OK);
    m->tuning = f.tuning;
    EXPECT_EQ(lorvenk_set_frame_callback(m, record_frame, &out), LORVENK_OK);
    return m;
}

// The totals and counts of `m` into `out`; frees `m`.
outcome read_out(lorvenk_measurement* m, outcome& out) {
    for (int b = 0; b < lorvenk_bands_listed(m); ++b) {
        lorvenk_band band{};
        EXPECT_EQ(lorvenk_get_band(m, b, &band), LORVENK_OK);
        out.totals.push_back(band.ref_total);
        out.totals.push_back(band.proc_total);
    }
    EXPECT_EQ(lorvenk_get_frames(m, &out.frames_read, &out.frames_analysed), LORVENK_OK);
    lorvenk_destroy(m);
    return out;
}

outcome measure(const signals& s, const feeding& f) {
    outcome out;
    lorvenk_measurement* m = start_measuring(s, f, out);
    if (!s.flags.empty()) {
        EXPECT_EQ(lorvenk_feed_flags(m, s.flags.data(), s.flags.size()), LORVENK_OK);
    }
    const std::size_t count = std::min(s.ref.size(), s.proc.size());
    const std::size_t step = f.piece == 0 ? count : f.piece;
    int feeds = 0;
    for (std::size_t at = 0; at < count; at += step, ++feeds) {
        const std::size_t n = std::min(step, count - at);
        if (f.odd_feeds_as_floats && feeds % 2 == 1) {
            const std::vector<float> ref(s.ref.begin() + at, s.ref.begin() + at + n);
            const std::vector<float> proc(s.proc.begin() + at, s.proc.begin() + at + n);
            out.errors.push_back(lorvenk_feed_float(m, ref.data(), proc.data(), n));
        } else {
            out.errors.push_back(lorvenk_feed(m, s.ref.data() + at, s.proc.data() + at, n));
        }
        if (out.errors.back() == LORVENK_ERROR_MISSING_FLAG) {
            out.told_when_failed = out.frames.size();
        }
        if (f.ask_between) {
            std::int32_t read = 0;
            std::int32_t analysed = 0;
            EXPECT_EQ(lorvenk_get_frames(m, &read, &analysed), LORVENK_OK);
            EXPECT_EQ(static_cast<std::size_t>(read), out.frames.size());
        }
        if (feeds == f.switch_threads_at) {
            EXPECT_EQ(lorvenk_set_threads(m, 1), LORVENK_OK);
            EXPECT_EQ(lorvenk_set_threads(m, f.threads), LORVENK_OK);
        }
    }
    return read_out(m, out);
}

outcome measure_in_one_thread(const signals& s) {
    return measure(s, {1, DEFAULT_PIPELINE_TUNING, 0, false, -1});
}

std::vector<signals> golden_signals() {
    std::vector<signals> all;
    for (const golden_run& run : golden_runs()) {
        all.push_back(
            {std::stof(run.rate), read_pcm(golden_dir() / run.reference),
             read_pcm(golden_dir() / run.processed),
             run.flags.empty() ? std::vector<std::int16_t>() : read_pcm(golden_dir() / run.flags)});
    }
    return all;
}

// Loud, quiet and silent frames at every rate, half of them gated off, and a tail that is
// not a whole frame.
std::vector<signals> made_signals() {
    std::vector<signals> all;
    unsigned seed = 40;
    for (float fs : {8000.0f, 16000.0f, 32000.0f, 48000.0f}) {
        const auto frame = static_cast<std::size_t>(fs / 50.0f);
        const std::size_t frames = 211;
        std::vector<std::int16_t> ref = noise(frames * frame + frame / 3, 20000, ++seed);
        std::vector<std::int16_t> proc = noise(ref.size(), 300, ++seed);
        for (std::size_t i = 0; i < ref.size(); ++i) {
            const std::size_t f = i / frame;
            if (f % 5 == 1) {
                ref[i] = 0;
                proc[i] = 0;
            } else if (f % 3 == 0) {
                proc[i] = static_cast<std::int16_t>(ref[i] / 2);
            }
        }
        std::vector<std::int16_t> flags(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            flags[f] = static_cast<std::int16_t>(f % 4 == 2 ? 0 : (f % 7 == 0 ? -1 : 1));
        }
        all.push_back({fs, ref, proc, {}});
        all.push_back({fs, ref, proc, flags});
    }
    return all;
}

TEST(ThreadsApi, EveryThreadCountAndBlockSizeGivesTheFiguresAndFramesOfOneThread) {
    std::vector<signals> all = golden_signals();
    ASSERT_GE(all.size(), 10u);
    const std::vector<signals> made = made_signals();
    all.insert(all.end(), made.begin(), made.end());
    // Blocks of 1, 7 and 64 pairs divide none of the frame counts; threads start at once, or
    // after a number of pairs that is not a block boundary.
    const pipeline_tuning tunings[] = {{1, 0}, {7, 0}, {7, 5}, {64, 3}};
    for (std::size_t c = 0; c < all.size(); ++c) {
        SCOPED_TRACE("signals " + std::to_string(c));
        const signals& s = all[c];
        const outcome want = measure_in_one_thread(s);
        const auto frame = static_cast<std::size_t>(s.fs / 50.0f);
        for (int threads : {2, 3, 8}) {
            for (const pipeline_tuning& tuning : tunings) {
                SCOPED_TRACE(std::to_string(threads) + " threads, blocks of " +
                             std::to_string(tuning.block_frames));
                expect_same(measure(s, {threads, tuning, 0, false, -1}), want);
                // Pieces that end inside a frame, each followed by a report; and a change of
                // the count mid-frame, which carries the part-filled pair over.
                const outcome in_pieces = measure(s, {threads, tuning, 5 * frame + 7, true, 3});
                EXPECT_EQ(in_pieces.frames, want.frames);
                EXPECT_EQ(bits_of(in_pieces.totals), bits_of(want.totals));
                // 16-bit and float pieces in turn: pairs begun in one kind and ended in the
                // other, within blocks and across a change of the count.
                const outcome mixed = measure(s, {threads, tuning, 3 * frame + 11, false, 4, true});
                EXPECT_EQ(mixed.frames, want.frames);
                EXPECT_EQ(bits_of(mixed.totals), bits_of(want.totals));
            }
        }
    }
}

// Flags that end at every position of a block, and before the threads start: the
// measurement fails at that pair, with the pairs before it told and counted.
// A pair source over signals in memory that gives pairs up to `pairs` (a cut, or a flag
// missing there), and as floats makes the sample `not_finite_at` a NaN.
struct memory_source {
    const signals* s;
    std::size_t frame_len;
    std::size_t pairs;
    std::size_t not_finite_at; // SIZE_MAX: none
    template <typename sample>
    static std::size_t read(void* context, std::int64_t first, std::size_t count, sample* ref,
                            sample* proc, std::int16_t* flags) {
        const memory_source& m = *static_cast<const memory_source*>(context);
        const auto at = static_cast<std::size_t>(first);
        const std::size_t whole = at >= m.pairs ? 0 : std::min(count, m.pairs - at);
        for (std::size_t n = 0; n < whole * m.frame_len; ++n) {
            const std::size_t i = at * m.frame_len + n;
            ref[n] = static_cast<sample>(m.s->ref[i]);
            proc[n] =
                i == m.not_finite_at ? static_cast<sample>(NAN) : static_cast<sample>(m.s->proc[i]);
        }
        for (std::size_t f = 0; flags != nullptr && f < whole; ++f) {
            flags[f] = m.s->flags[at + f];
        }
        return whole;
    }
};

outcome measure_from_source(const signals& s, const feeding& f, memory_source source,
                            bool as_floats) {
    outcome out;
    lorvenk_measurement* m = start_measuring(s, f, out);
    source.s = &s;
    source.frame_len = static_cast<std::size_t>(lorvenk_frame_length(m));
    lorvenk_pair_source pairs{nullptr, nullptr, &source};
    if (as_floats) {
        pairs.read_float = memory_source::read<float>;
    } else {
        pairs.read = memory_source::read<std::int16_t>;
    }
    out.errors.push_back(lorvenk_feed_pairs(m, &pairs));
    return read_out(m, out);
}

// The signals' first `pairs` pairs, fed as samples in one thread.
outcome measure_first_pairs(signals s, std::size_t pairs) {
    const auto frame = static_cast<std::size_t>(s.fs / 50.0f);
    s.ref.resize(std::min(s.ref.size(), pairs * frame));
    s.proc.resize(std::min(s.proc.size(), pairs * frame));
    if (!s.flags.empty()) {
        s.flags.resize(std::min(s.flags.size(), pairs));
    }
    return measure_in_one_thread(s);
}

TEST(ThreadsApi, APairSourceReadByTheThreadsGivesTheFiguresAndFramesOfOneThread) {
    const std::vector<signals> made = made_signals();
    const pipeline_tuning tunings[] = {{7, 3}, {64, 0}, {1, 0}};
    for (std::size_t c = 0; c < made.size(); ++c) {
        const signals& s = made[c];
        const auto frame = static_cast<std::size_t>(s.fs / 50.0f);
        const std::size_t all_pairs = std::min(s.ref.size(), s.proc.size()) / frame;
        // The end of the signals, a cut (or a flag missing) in the middle of a block, at the
        // first pair, and a sample that is not a number part-way into a pair.
        for (std::size_t pairs : {all_pairs, std::size_t{101}, std::size_t{0}}) {
            const outcome want = measure_first_pairs(s, pairs);
            for (const pipeline_tuning& tuning : tunings) {
                for (int threads : {1, 2, 3, 8}) {
                    SCOPED_TRACE("signals " + std::to_string(c) + ", " + std::to_string(pairs) +
                                 " pairs, blocks of " + std::to_string(tuning.block_frames) + ", " +
                                 std::to_string(threads) + " threads");
                    const feeding f{threads, tuning, 0, false, -1};
                    for (bool as_floats : {false, true}) {
                        outcome got =
                            measure_from_source(s, f, {nullptr, 0, pairs, SIZE_MAX}, as_floats);
                        EXPECT_EQ(got.errors, std::vector<lorvenk_error>{LORVENK_OK});
                        got.errors = want.errors;
                        expect_same(got, want);
                    }
                    outcome stopped = measure_from_source(
                        s, f, {nullptr, 0, all_pairs, 57 * frame + frame / 2}, true);
                    EXPECT_EQ(stopped.errors, std::vector<lorvenk_error>{LORVENK_ERROR_NOT_FINITE});
                    const outcome before = measure_first_pairs(s, 57);
                    stopped.errors = before.errors;
                    expect_same(stopped, before);
                }
            }
        }
    }
}

TEST(ThreadsApi, AMissingFlagAtEveryPositionOfABlockFailsAsInOneThread) {
    const signals full = made_signals()[1]; // 8000 Hz, with flags
    ASSERT_EQ(full.fs, 8000.0f);
    const pipeline_tuning tuning{7, 4};
    for (std::size_t flags = 1; flags <= 4 + 3 * 7; ++flags) {
        SCOPED_TRACE(std::to_string(flags) + " flags");
        signals s = full;
        s.flags.resize(flags);
        const outcome want = measure(s, {1, tuning, 0, false, -1});
        ASSERT_EQ(want.errors.back(), LORVENK_ERROR_MISSING_FLAG);
        ASSERT_EQ(want.frames_read, static_cast<std::int32_t>(flags));
        for (int threads : {2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            expect_same(measure(s, {threads, tuning, 0, false, -1}), want);
            const outcome in_pieces = measure(s, {threads, tuning, 333, false, -1});
            EXPECT_EQ(in_pieces.frames, want.frames);
            EXPECT_EQ(bits_of(in_pieces.totals), bits_of(want.totals));
            EXPECT_EQ(in_pieces.told_when_failed, flags);
            EXPECT_EQ(in_pieces.errors.back(), in_pieces.errors.size() == 1
                                                   ? LORVENK_ERROR_MISSING_FLAG
                                                   : LORVENK_ERROR_FAILED);
        }
    }
}

// A callback that asks for the figures, and changes the callback and the thread count, from
// within: it sees the figures as of its own pair, as with one thread.
struct asking {
    lorvenk_measurement* m;
    std::vector<float> seen; // frames read and the first band's totals, at every pair
};

void ask_from_callback(void* context, const lorvenk_frame* frame) {
    auto& a = *static_cast<asking*>(context);
    std::int32_t read = 0;
    std::int32_t analysed = 0;
    EXPECT_EQ(lorvenk_get_frames(a.m, &read, &analysed), LORVENK_OK);
    a.seen.push_back(static_cast<float>(read));
    lorvenk_band band{};
    if (lorvenk_bands_listed(a.m) > 0) {
        EXPECT_EQ(lorvenk_get_band(a.m, 0, &band), LORVENK_OK);
    }
    a.seen.push_back(band.ref_total);
    a.seen.push_back(band.proc_total);
    if (frame->index % 50 == 7) {
        EXPECT_EQ(lorvenk_set_threads(a.m, frame->index % 100 == 7 ? 2 : 5), LORVENK_OK);
        EXPECT_EQ(lorvenk_set_frame_callback(a.m, ask_from_callback, &a), LORVENK_OK);
    }
}

TEST(ThreadsApi, ACallbackAskingForFiguresSeesThemAsOfItsOwnPair) {
    const signals s = made_signals()[3]; // 16000 Hz, with flags
    std::vector<float> want;
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        asking a{nullptr, {}};
        ASSERT_EQ(lorvenk_create(s.fs, nullptr, 0, 1, &a.m, nullptr), LORVENK_OK);
        ASSERT_EQ(lorvenk_set_threads(a.m, threads), LORVENK_OK);
        a.m->tuning = pipeline_tuning{7, 0};
        ASSERT_EQ(lorvenk_set_frame_callback(a.m, ask_from_callback, &a), LORVENK_OK);
        ASSERT_EQ(lorvenk_feed_flags(a.m, s.flags.data(), s.flags.size()), LORVENK_OK);
        for (std::size_t at = 0; at < s.ref.size(); at += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, s.ref.size() - at);
            ASSERT_EQ(lorvenk_feed(a.m, s.ref.data() + at, s.proc.data() + at, n), LORVENK_OK);
        }
        std::int32_t read = 0;
        std::int32_t analysed = 0;
        ASSERT_EQ(lorvenk_get_frames(a.m, &read, &analysed), LORVENK_OK);
        lorvenk_destroy(a.m);
        ASSERT_EQ(a.seen.size(), 3u * static_cast<std::size_t>(read));
        if (threads == 1) {
            want = a.seen;
            EXPECT_EQ(want[0], 1.0f); // the pair itself is counted in its callback
        } else {
            EXPECT_EQ(bits_of(a.seen), bits_of(want));
        }
    }
}

int threads_of_this_process() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr) {
        return -1;
    }
    while (const dirent* entry = readdir(tasks)) {
        count += entry->d_name[0] != '.';
    }
    closedir(tasks);
    return count;
}

void note_threads(void* context, const lorvenk_frame*) {
    static_cast<std::vector<int>*>(context)->push_back(threads_of_this_process());
}

// The threads a measurement runs with, as the process sees them during its callbacks.
std::vector<int> threads_during(int threads, std::size_t frames) {
    lorvenk_measurement* m = nullptr;
    EXPECT_EQ(lorvenk_create(8000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
    EXPECT_EQ(lorvenk_set_threads(m, threads), LORVENK_OK);
    std::vector<int> seen;
    EXPECT_EQ(lorvenk_set_frame_callback(m, note_threads, &seen), LORVENK_OK);
    const std::vector<std::int16_t> samples = noise(frames * 160, 1000, 5);
    EXPECT_EQ(lorvenk_feed(m, samples.data(), samples.data(), samples.size()), LORVENK_OK);
    std::int32_t read = 0;
    std::int32_t analysed = 0;
    EXPECT_EQ(lorvenk_get_frames(m, &read, &analysed), LORVENK_OK);
    EXPECT_EQ(read, static_cast<std::int32_t>(frames));
    lorvenk_destroy(m);
    return seen;
}

TEST(ThreadsApi, ThreadsStartOnlyAfterTenSecondsAndNoneOutlivesTheMeasurement) {
    threads_during(8, 600); // a sanitizer's runtime may start a helper of its own at first
    const int alone = threads_of_this_process();
    ASSERT_GT(alone, 0);
    for (int t : threads_during(1, 3000)) {
        ASSERT_EQ(t, alone) << "one thread starts none";
    }
    for (int t : threads_during(8, 499)) {
        ASSERT_EQ(t, alone) << "under 10 s starts none";
    }
    const std::vector<int> seen = threads_during(8, 3000);
    ASSERT_EQ(seen.size(), 3000u);
    for (std::size_t f = 0; f < 500; ++f) {
        ASSERT_EQ(seen[f], alone) << "frame " << f;
    }
    EXPECT_EQ(seen.back(), alone + 7); // seven workers beside the feeding thread
    EXPECT_EQ(threads_of_this_process(), alone);
}

TEST(ThreadsApi, ThreadCountsOutsideTheRangeAreRefused) {
    lorvenk_measurement* m = nullptr;
    ASSERT_EQ(lorvenk_create(16000.0f, nullptr, 0, 0, &m, nullptr), LORVENK_OK);
    for (int threads : {0, 1, 2, LORVENK_MAX_THREADS}) {
        EXPECT_EQ(lorvenk_set_threads(m, threads), LORVENK_OK) << threads;
    }
    for (int threads : {-1, LORVENK_MAX_THREADS + 1, -2147483647 - 1}) {
        EXPECT_EQ(lorvenk_set_threads(m, threads), LORVENK_ERROR_BAD_THREAD_COUNT) << threads;
    }
    EXPECT_EQ(lorvenk_set_threads(nullptr, 2), LORVENK_ERROR_NULL_ARGUMENT);
    lorvenk_destroy(m);
}

// In a child process limited to the first CPUs it may use: the default follows the mask, up
// to the library's limit.
TEST(ThreadsApi, TheDefaultCountIsTheAffinityMask) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c) {
        if (CPU_ISSET(c, &allowed)) {
            cpus.push_back(c);
        }
    }
    for (std::size_t keep : {std::size_t{1}, std::size_t{2}, std::size_t{9}, cpus.size()}) {
        if (keep > cpus.size()) {
            continue;
        }
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            cpu_set_t mask;
            CPU_ZERO(&mask);
            for (std::size_t c = 0; c < keep; ++c) {
                CPU_SET(cpus[c], &mask);
            }
            if (sched_setaffinity(0, sizeof mask, &mask) != 0) {
                _exit(100);
            }
            _exit(default_thread_count());
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status),
                  static_cast<int>(std::min<std::size_t>(keep, LORVENK_MAX_THREADS)))
            << keep << " CPUs";
    }
}

} // namespace
