// The run core on its own: the same signals given as int16 arrays, float arrays and files give
// the same figures bit for bit, and runs on several threads at once give each its own outcome.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "delay/delay_estimate.h"
#include "run/fault_mapping.h"
#include "run/run.h"
#include "speech_like.h"
#include "tool_run.h"

using namespace lorvenk::readers;
using namespace lorvenk::delay;
using namespace lorvenk::run;

namespace {

run_input array_of(const std::vector<short>& samples) {
    return run_input{"", nullptr, samples.data(), samples.size(), sample_type::int16};
}

run_input floats_of(const std::vector<float>& samples) {
    return run_input{"", nullptr, samples.data(), samples.size(), sample_type::float32};
}

std::unique_ptr<run_outcome> run_of(const run_input& reference, const run_input& processed,
                                    int delay = 0) {
    run_request request{};
    request.reference = reference;
    request.processed = processed;
    request.fs = 16000.0f;
    request.threads = 1;
    request.delay = delay_option{delay != 0 ? delay_mode::given : delay_mode::none, delay, 0};
    request.keep_rows = true;
    auto outcome = std::make_unique<run_outcome>();
    run_measurement(request, *outcome);
    return outcome;
}

void expect_same_figures(const run_outcome& a, const run_outcome& b) {
    ASSERT_EQ(a.fault.kind, fault::none);
    ASSERT_EQ(b.fault.kind, fault::none);
    EXPECT_EQ(a.bands.frames_read, b.bands.frames_read);
    ASSERT_EQ(a.bands.listed, b.bands.listed);
    EXPECT_EQ(std::memcmp(a.bands.band, b.bands.band, sizeof(lorvenk_band) * a.bands.listed), 0);
    EXPECT_EQ(a.rows.ref_db.size(), b.rows.ref_db.size());
    EXPECT_EQ(std::memcmp(a.rows.gain_db.data(), b.rows.gain_db.data(),
                          a.rows.gain_db.size() * sizeof(double)),
              0);
}

TEST(RunCore, ArraysFloatsAndFilesGiveTheSameFigures) {
    const std::vector<short> ref = speech_like(16000, 3.0, 7);
    std::vector<short> proc(ref.size());
    for (std::size_t n = 0; n < ref.size(); ++n) {
        proc[n] = static_cast<short>(ref[n] / 2);
    }
    const std::vector<float> proc_floats(proc.begin(), proc.end());
    scratch_dir dir;
    const std::string proc_path = (dir.path / "proc.raw").string();
    write_file(proc_path, std::string(reinterpret_cast<const char*>(proc.data()), proc.size() * 2));

    const auto arrays = run_of(array_of(ref), array_of(proc));
    EXPECT_EQ(arrays->bands.frames_read, 150);
    expect_same_figures(*arrays, *run_of(array_of(ref), floats_of(proc_floats)));
    expect_same_figures(*arrays, *run_of(array_of(ref), run_input{proc_path.c_str(), nullptr,
                                                                  nullptr, 0, sample_type::int16}));
    // A delay drops the late signal's first samples whichever way it is given.
    expect_same_figures(
        *run_of(array_of(ref), array_of(proc), 37),
        *run_of(array_of(ref),
                run_input{proc_path.c_str(), nullptr, nullptr, 0, sample_type::int16}, 37));
}

TEST(RunCore, RunsOnSeveralThreadsAtOnceEachGetTheirOwnOutcome) {
    const std::vector<short> ref = speech_like(16000, 2.0, 3);
    std::vector<std::vector<short>> procs(4, ref);
    for (std::size_t k = 0; k < procs.size(); ++k) {
        for (short& s : procs[k]) {
            s = static_cast<short>(s >> k);
        }
    }
    std::vector<std::unique_ptr<run_outcome>> alone;
    for (const auto& proc : procs) {
        alone.push_back(run_of(array_of(ref), array_of(proc)));
    }
    std::vector<std::unique_ptr<run_outcome>> together(procs.size());
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < procs.size(); ++k) {
        threads.emplace_back([&, k] { together[k] = run_of(array_of(ref), array_of(procs[k])); });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (std::size_t k = 0; k < procs.size(); ++k) {
        SCOPED_TRACE(k);
        expect_same_figures(*alone[k], *together[k]);
    }
    // The runs differ from each other, so no outcome took another's figures.
    EXPECT_NE(alone[0]->bands.band[0].ratio, alone[1]->bands.band[0].ratio);
}

// A run longer than its counters count is refused, never wrapped: with the count lowered to
// fit a test, signals of 1200 pairs pass at 1200 and fail at fewer, read in one thread or by
// place on several, with flags and with the wide range; the figures of a run that fits are
// those of the run without a count.
TEST(RunCore, ARunLongerThanItsCountersIsRefused) {
    const std::vector<short> ref = noise(1200 * 160, 8000, 3);
    std::vector<short> proc = ref;
    for (short& s : proc) {
        s = static_cast<short>(s / 3);
    }
    scratch_dir dir;
    const std::string ref_path = (dir.path / "ref.raw").string();
    const std::string proc_path = (dir.path / "proc.raw").string();
    const std::string flag_path = (dir.path / "flags.vad").string();
    write_pcm(ref_path, ref);
    write_pcm(proc_path, proc);
    write_pcm(flag_path, std::vector<short>(1200, 1));
    struct way {
        int threads;
        bool flags;
        bool wide;
    };
    for (const way w : {way{1, false, false}, way{4, false, false}, way{4, true, false},
                        way{4, false, true}, way{1, true, true}}) {
        SCOPED_TRACE(std::to_string(w.threads) + (w.flags ? " flags" : "") +
                     (w.wide ? " wide" : ""));
        auto run_with_count = [&](std::int64_t max_pairs) {
            run_request request{};
            request.reference =
                run_input{ref_path.c_str(), nullptr, nullptr, 0, sample_type::int16};
            request.processed =
                run_input{proc_path.c_str(), nullptr, nullptr, 0, sample_type::int16};
            request.with_flags = w.flags;
            request.flags = run_input{flag_path.c_str(), nullptr, nullptr, 0, sample_type::int16};
            request.fs = 8000.0f;
            request.threads = w.threads;
            request.wide_range = w.wide;
            request.max_pairs = max_pairs;
            auto outcome = std::make_unique<run_outcome>();
            run_measurement(request, *outcome);
            return outcome;
        };
        const auto uncounted = run_with_count(0);
        ASSERT_EQ(uncounted->fault.kind, fault::none);
        EXPECT_EQ(uncounted->bands.frames_read, 1200);
        for (const std::int64_t fits : {1200, 1201, 5000}) {
            const auto counted = run_with_count(fits);
            ASSERT_EQ(counted->fault.kind, fault::none) << fits;
            EXPECT_EQ(std::memcmp(&counted->bands, &uncounted->bands, sizeof counted->bands), 0);
        }
        for (const std::int64_t short_of : {1199, 700, 501, 128, 1}) {
            EXPECT_EQ(run_with_count(short_of)->fault.kind, fault::too_many_frames) << short_of;
        }
    }
    EXPECT_EQ(fault_message(fault_of(fault::too_many_frames)),
              "Signals too long: more than 2147483647 frame pairs, more than a run counts !!\n");
}

TEST(RunCore, AnEstimateCarriesItsConfidenceAndARefusalNamesBothSignals) {
    const std::vector<short> ref = speech_like(16000, 3.0, 5);
    std::vector<short> proc(ref.size(), 0);
    for (std::size_t n = 40; n < ref.size(); ++n) {
        proc[n] = static_cast<short>(ref[n - 40] / 2);
    }
    scratch_dir dir;
    const std::string proc_path = (dir.path / "proc.raw").string();
    write_file(proc_path, std::string(reinterpret_cast<const char*>(proc.data()), proc.size() * 2));
    const run_input proc_file{proc_path.c_str(), nullptr, nullptr, 0, sample_type::int16};

    run_request request{};
    request.reference = array_of(ref);
    request.processed = array_of(proc);
    request.fs = 16000.0f;
    request.delay = delay_option{delay_mode::estimate, 0, 1000};
    request.estimate_only = true;
    run_outcome from_arrays{};
    run_measurement(request, from_arrays);
    ASSERT_EQ(from_arrays.fault.kind, fault::none);
    EXPECT_EQ(from_arrays.delay_samples, 40);
    EXPECT_TRUE(from_arrays.delay_estimated);
    EXPECT_GE(from_arrays.delay_confidence, DELAY_CONFIDENCE_THRESHOLD);
    EXPECT_LE(from_arrays.delay_confidence, 1.0f);
    request.processed = proc_file;
    run_outcome from_file{};
    run_measurement(request, from_file);
    EXPECT_EQ(from_file.delay_samples, 40);
    EXPECT_EQ(from_file.delay_confidence, from_arrays.delay_confidence);
    // A delay given has no confidence.
    EXPECT_FALSE(run_of(array_of(ref), proc_file, 40)->delay_estimated);

    const std::vector<short> silent(ref.size(), 0);
    request.reference = array_of(silent);
    run_outcome refused{};
    run_measurement(request, refused);
    EXPECT_EQ(refused.fault.kind, fault::delay_not_found);
    EXPECT_EQ(fault_message(refused.fault),
              "Delay not found between the reference array and " + proc_path +
                  ": the reference signal is silent; give it with -d SAMPLES !!\n");
}

TEST(RunCore, AFaultHoldsItsTextAndNoUsage) {
    const std::vector<short> ref(3200, 100);
    run_request request{};
    request.reference = array_of(ref);
    request.processed = run_input{"no/such/file.raw", nullptr, nullptr, 0, sample_type::int16};
    request.fs = 16000.0f;
    run_outcome outcome{};
    run_measurement(request, outcome);
    EXPECT_EQ(outcome.fault.kind, fault::open_processed);
    EXPECT_EQ(fault_message(outcome.fault),
              "Error opening evaluated input file: no/such/file.raw !!\n");
    EXPECT_FALSE(usage_follows(outcome.fault.kind));
    EXPECT_EQ(fault_message(fault_of(fault::bad_rate)),
              "Incorrect sampling frequency specified.\n\n");
    EXPECT_TRUE(usage_follows(fault::bad_rate));
    // An estimate that found no memory is told as any lack of memory, in a pair too.
    const run_fault no_memory = delay_fault(delay_outcome::out_of_memory, "a.raw", "b.raw");
    EXPECT_EQ(no_memory.kind, fault::delay_no_memory);
    EXPECT_EQ(fault_message(no_memory), "Out of memory !!\n");
    EXPECT_EQ(end_of(no_memory.kind), fault_end::memory);
}

} // namespace
