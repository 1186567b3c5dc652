#include "app/pair_runs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/measurement_facts.h"
#include "app/appended_outputs.h"
#include "app/coarse_bands.h"
#include "app/length_note.h"
#include "app/option_reader.h"
#include "app/usage.h"
#include "run/run.h"
#include "run/shown_name.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

namespace {

// A pair is given one thread of its own per minute of signal (in 20 ms frames), up to all of
// them: short pairs run side by side, a long one spreads its frames over the threads.
constexpr long FRAMES_PER_PAIR_THREAD = 3000;

// Pairs measured ahead of the one next appended, per thread: enough to keep every thread busy
// behind a slow pair, few enough to hold their texts.
constexpr int PAIRS_AHEAD_PER_THREAD = 4;

// The command line that runs one pair alone: the words of the command line with the last
// --pairs in the place of -i REF -o PROC [-v VAD], and any earlier --pairs left out.
struct command_words {
    std::vector<const char*> before; // from argv[0]
    std::vector<const char*> after;
};

command_words words_around_pairs(int argc, const char* const* argv) {
    int last = -1;
    for (int i = 1; i < argc;) {
        const read_option_result r = read_option(argc, argv, i);
        if (r.option != nullptr && r.option->id == option_id::pairs) {
            last = i;
        }
        i = r.next;
    }
    command_words words;
    words.before.push_back(argv[0]);
    for (int i = 1; i < argc;) {
        const read_option_result r = read_option(argc, argv, i);
        const bool pairs = r.option != nullptr && r.option->id == option_id::pairs;
        for (int w = i; w < r.next && !pairs; ++w) {
            (i < last ? words.before : words.after).push_back(argv[w]);
        }
        i = r.next;
    }
    return words;
}

std::vector<const char*> words_of_pair(const command_words& words, const listed_pair& pair) {
    std::vector<const char*> argv = words.before;
    argv.insert(argv.end(), {"-i", pair.reference.c_str(), "-o", pair.processed.c_str()});
    if (!pair.flags.empty()) {
        argv.insert(argv.end(), {"-v", pair.flags.c_str()});
    }
    argv.insert(argv.end(), words.after.begin(), words.after.end());
    for (const std::string& tag : pair.tag_words) { // last, as their tags follow the command's
        argv.insert(argv.end(), {"--tag", tag.c_str()});
    }
    return argv;
}

// Estimates the length from the file size alone, without opening the file. At 16000 Hz a frame is
// 320 samples of 2 bytes, so 640 bytes. A file that cannot be examined counts as 0 frames, and its
// fault appears when the pair is measured.
long frames_in(const std::string& path, float fs) {
    struct stat st {};
    const long frame_bytes = 2 * std::max(1L, static_cast<long>(fs / 50.0f + 0.5f));
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) / frame_bytes : 0;
}

int threads_of_pair(const listed_pair& pair, float fs, int threads) {
    const long frames = std::max(frames_in(pair.reference, fs), frames_in(pair.processed, fs));
    return static_cast<int>(
        std::clamp(frames / FRAMES_PER_PAIR_THREAD, 1L, static_cast<long>(threads)));
}

// What became of a pair, kept until its place in the list comes.
struct pair_slot {
    bool done;
    run_fault fault;
    appended_texts texts;
    std::string note; // signals of different lengths, told once the pair is appended
};

struct pair_job {
    int index;
    int threads;
};

// The pairs being measured, shared by the thread that appends and the workers.
struct pair_work {
    run_setup* setup;
    command_words words;
    std::mutex mutex;
    std::condition_variable work_waiting;
    std::condition_variable pair_done;
    std::deque<pair_job> jobs;
    bool closing;
    int free_threads;
    std::vector<pair_slot> slots; // a ring: pair i in slots[i % size]
};

void measure_pair(pair_work& work, const pair_job& job, run_outcome& outcome, pair_slot& slot) {
    const run_setup& setup = *work.setup;
    const listed_pair& pair = setup.pairs[static_cast<std::size_t>(job.index)];
    try {
        run_request request = request_with_options(setup, job.threads);
        request.reference =
            run_input{pair.reference.c_str(), nullptr, nullptr, 0, sample_type::int16};
        request.processed =
            run_input{pair.processed.c_str(), nullptr, nullptr, 0, sample_type::int16};
        request.with_flags = !pair.flags.empty();
        if (request.with_flags) {
            request.flags = run_input{pair.flags.c_str(), nullptr, nullptr, 0, sample_type::int16};
        }
        run_measurement(request, outcome);
        slot.fault = outcome.fault;
        if (outcome.fault.kind == fault::none) {
            std::vector<run_tag> tags = setup.options.tags;
            tags.insert(tags.end(), pair.tags.begin(), pair.tags.end());
            const run_files files{pair.reference.c_str(), pair.processed.c_str(),
                                  request.with_flags ? pair.flags.c_str() : nullptr, &tags};
            const std::vector<const char*> argv = words_of_pair(work.words, pair);
            const delay_note delay{outcome.delay_given,        outcome.delay_samples,
                                   setup.options.fs,           outcome.delay_estimated,
                                   outcome.delay_confidence,   outcome.delay_drift_ppm,
                                   outcome.delay_drift_samples};
            slot.texts = format_appended(setup, files, static_cast<int>(argv.size()), argv.data(),
                                         outcome.bands, delay);
            slot.note = different_lengths_note(outcome.bands, setup.options.fs);
        }
    } catch (const std::bad_alloc&) {
        slot.fault = fault_of(fault::out_of_memory);
    }
}

void run_worker(pair_work* work) {
    // One outcome serves all pairs of this worker. If it cannot be allocated, the worker still
    // takes jobs and marks them out of memory; otherwise measure_pairs could wait for slots that
    // nobody fills.
    std::unique_ptr<run_outcome> outcome;
    try {
        outcome = std::make_unique<run_outcome>();
    } catch (const std::bad_alloc&) {
    }
    for (;;) {
        std::unique_lock<std::mutex> lock(work->mutex);
        work->work_waiting.wait(lock, [work] { return work->closing || !work->jobs.empty(); });
        if (work->jobs.empty()) {
            return;
        }
        const pair_job job = work->jobs.front();
        work->jobs.pop_front();
        // The reference stays good after unlocking because the ring is not resized once workers
        // run.
        pair_slot& slot = work->slots[static_cast<std::size_t>(job.index) % work->slots.size()];
        lock.unlock();
        if (outcome != nullptr) {
            measure_pair(*work, job, *outcome, slot);
        } else {
            slot.fault = fault_of(fault::out_of_memory);
        }
        lock.lock();
        slot.done = true;
        work->free_threads += job.threads;
        work->pair_done.notify_all();
    }
}

// The workers, told to end and joined however the list ends.
struct worker_threads {
    pair_work& work;
    std::vector<std::thread> threads;

    // Queued jobs are dropped, while pairs already being measured run to their end. The lock is
    // released before the joins, since a finishing worker needs it to mark its slot.
    ~worker_threads() {
        {
            const std::lock_guard<std::mutex> lock(work.mutex);
            work.closing = true;
            work.jobs.clear();
        }
        work.work_waiting.notify_all();
        for (std::thread& t : threads) {
            t.join();
        }
    }
};

// Every signal blocked in the calling thread while it lives; the threads it starts inherit it.
struct all_signals_blocked {
    sigset_t before;

    all_signals_blocked() {
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
    }
    ~all_signals_blocked() { pthread_sigmask(SIG_SETMASK, &before, nullptr); }
    all_signals_blocked(const all_signals_blocked&) = delete;
    all_signals_blocked& operator=(const all_signals_blocked&) = delete;
};

// One line on standard error, redrawn as pairs are done.
struct progress_line {
    bool shown;
    int width;
};

void draw_progress(progress_line& line, int done, int total) {
    // fprintf also counts the carriage return, hence the -1: "Pairs done: 3 of 10" gives a width
    // of 19, the number of blanks clear_progress needs.
    line.width = std::fprintf(stderr, "\rPairs done: %d of %d", done, total) - 1;
    std::fflush(stderr);
}

void clear_progress(const progress_line& line) {
    std::fprintf(stderr, "\r%*s\r", line.width, "");
    std::fflush(stderr);
}

void report_pair_fault(const pairs_console& console, const progress_line& progress,
                       const run_setup& setup, const listed_pair& pair, const run_fault& f) {
    if (progress.shown) {
        clear_progress(progress);
    }
    if (console.text != nullptr) {
        std::fflush(console.text);
    }
    print_pair_name(console.faults, setup.pairs_path, pair);
    std::string message = fault_message(f);
    if (message.empty() || message.back() != '\n') {
        message += '\n';
    }
    std::fputs(message.c_str(), console.faults);
    std::fflush(console.faults);
    report_fault_reason(f, console.faults);
}

// A note of a pair that was measured, on standard error, named as a failed pair is.
void report_pair_note(const pairs_console& console, const progress_line& progress,
                      const run_setup& setup, const listed_pair& pair, const std::string& note) {
    if (progress.shown) {
        clear_progress(progress);
    }
    std::fflush(console.text);
    print_pair_name(stderr, setup.pairs_path, pair);
    std::fputs(note.c_str(), stderr);
    std::fflush(stderr);
}

} // namespace

void print_pair_name(std::FILE* out, const char* list_path, const listed_pair& pair) {
    std::fprintf(out, "Pair on line %d of %s (%s, %s%s%s): ", pair.line,
                 shown_name(list_path).c_str(), shown_name(pair.reference.c_str()).c_str(),
                 shown_name(pair.processed.c_str()).c_str(), pair.flags.empty() ? "" : ", ",
                 shown_name(pair.flags.c_str()).c_str());
}

run_fault measure_pairs(run_setup& setup, int threads, const pairs_console& console) {
    run_fault f = check_csv_columns(setup);
    if (f.kind == fault::none) {
        f = check_measurement_setup(request_with_options(setup, 1));
    }
    if (f.kind != fault::none) {
        return f;
    }
    if (setup.options.custom_bands && console.text != nullptr) {
        std::fflush(console.text);
        warn_of_coarse_bands(stderr, setup.options.fs, setup.options.bands,
                             setup.options.wide_range, setup.options.wide_resolution_hz);
    }

    const int total = static_cast<int>(setup.pairs.size());
    const int thread_count = threads > 0 ? threads : analysis::default_thread_count();
    pair_work work{};
    work.setup = &setup;
    work.words = words_around_pairs(setup.argc, setup.argv);
    work.free_threads = thread_count;
    work.slots.resize(static_cast<std::size_t>(thread_count * PAIRS_AHEAD_PER_THREAD));
    std::vector<int> wanted_threads;
    wanted_threads.reserve(setup.pairs.size());
    for (const listed_pair& pair : setup.pairs) {
        wanted_threads.push_back(threads_of_pair(pair, setup.options.fs, thread_count));
    }
    worker_threads workers{work, {}};
    {
        // The workers start with every signal blocked, so an ending signal reaches this
        // thread, which holds it back while it appends a pair's set: a list stopped at any
        // moment leaves whole entries, rows and records.
        const all_signals_blocked blocked;
        for (int t = 0; t < std::min(thread_count, total); ++t) {
            try {
                workers.threads.emplace_back(run_worker, &work);
            } catch (const std::system_error&) {
                break; // the system refuses more threads: the ones there are take every pair
            }
        }
    }
    if (workers.threads.empty() && total > 0) {
        return fault_of(fault::out_of_memory);
    }

    progress_line progress{console.progress, 0};
    if (progress.shown) {
        if (console.text != nullptr) {
            std::fflush(console.text);
        }
        draw_progress(progress, 0, total);
    }
    int failed = 0;
    bool csv_header_wanted = true;
    const int ahead = static_cast<int>(work.slots.size());
    int next_start = 0;
    for (int next = 0; next < total; ++next) {
        const listed_pair& pair = setup.pairs[static_cast<std::size_t>(next)];
        pair_slot& slot = work.slots[static_cast<std::size_t>(next % ahead)];
        {
            std::unique_lock<std::mutex> lock(work.mutex);
            for (;;) {
                while (next_start < total && next_start - next < ahead) {
                    const int wanted = wanted_threads[static_cast<std::size_t>(next_start)];
                    if (wanted > work.free_threads) {
                        break;
                    }
                    work.free_threads -= wanted;
                    work.jobs.push_back({next_start++, wanted});
                    work.work_waiting.notify_one();
                }
                if (slot.done) {
                    break;
                }
                work.pair_done.wait(lock);
            }
        }
        // The slot is this thread's until it is handed out again, below.
        run_fault pair_fault = slot.fault;
        const std::string note = std::move(slot.note);
        if (pair_fault.kind == fault::none) {
            pair_fault =
                append_texts(setup, console.text, slot.texts, csv_header_wanted, nullptr, nullptr);
        }
        if (pair_fault.kind == fault::none && setup.csv != nullptr) {
            // A pipe or terminal holds the header once it has had one.
            struct stat st {};
            csv_header_wanted = ::fstat(fileno(setup.csv.get()), &st) == 0 && S_ISREG(st.st_mode);
        }
        {
            const std::lock_guard<std::mutex> lock(work.mutex);
            slot.done = false;
            slot.texts = appended_texts{};
            slot.note.clear();
        }
        if (pair_fault.kind != fault::none) {
            ++failed;
            report_pair_fault(console, progress, setup, pair, pair_fault);
        } else if (!note.empty() && console.text != nullptr) {
            report_pair_note(console, progress, setup, pair, note);
        }
        if (progress.shown) {
            draw_progress(progress, next + 1, total);
        }
    }
    if (progress.shown) {
        std::fputs("\n", stderr);
        std::fflush(stderr);
    }
    f = NO_FAULT;
    close_appended_outputs(setup, f);
    if (failed > 0) {
        return fault_with(fault::pairs_failed, nullptr, failed, total);
    }
    if (f.kind == fault::none && console.text != nullptr) {
        std::fputs("\n Done.\n\n", console.text);
    }
    return f;
}

} // namespace lorvenk::app
