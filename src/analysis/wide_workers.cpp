#include "analysis/wide_workers.h"

#include "analysis/worker_threads.h"

#include <pthread.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

namespace lorvenk::analysis {

namespace {

constexpr int BATCH_FRAMES = 64;

struct wide_batch {
    float* ref; // (BATCH_FRAMES - 1) * hop + len samples: BATCH_FRAMES frames a hop apart
    float* proc;
    int frames;
    bool done; // under the lock: the workers have every frame's energies
    bool used[BATCH_FRAMES];
    wide_energies energies[BATCH_FRAMES];
};

} // namespace

struct wide_workers;

namespace {

struct worker_start {
    wide_workers* p;
    wide_scratch* scratch;
};

} // namespace

struct wide_workers {
    const wide_range* w;
    int batch_count;
    wide_batch* batches;
    float* samples;
    wide_scratch* scratch; // one per worker
    pthread_t* threads;
    worker_start* starts; // what each worker was started with
    int started;
    // Batches by number: slot number % batch_count. Those below `sent` are the workers',
    // those below `added` are in the totals; the batch `sent` is being filled.
    std::int64_t sent;
    std::int64_t added;
    std::int64_t taken; // under the lock: the next batch for a worker
    std::size_t filled; // samples in the batch being filled
    bool stopping;
    std::mutex lock;
    std::condition_variable work_waiting;
    std::condition_variable batch_done;
};

namespace {

std::size_t batch_samples(const wide_range& w) {
    return static_cast<std::size_t>(BATCH_FRAMES - 1) * static_cast<std::size_t>(w.hop) +
           static_cast<std::size_t>(w.len);
}

void* work(void* arg) {
    const auto* start = static_cast<const worker_start*>(arg);
    wide_workers& p = *start->p;
    const wide_range& w = *p.w;
    const auto hop = static_cast<std::size_t>(w.hop);
    std::unique_lock<std::mutex> hold(p.lock);
    for (;;) {
        p.work_waiting.wait(hold, [&] { return p.stopping || p.taken < p.sent; });
        if (p.stopping) {
            return nullptr;
        }
        wide_batch& b = p.batches[p.taken % p.batch_count];
        ++p.taken;
        hold.unlock();
        for (int f = 0; f < b.frames; ++f) {
            wide_frame_energies(w, *start->scratch, b.ref + static_cast<std::size_t>(f) * hop,
                                b.proc + static_cast<std::size_t>(f) * hop, b.energies[f]);
        }
        hold.lock();
        b.done = true;
        p.batch_done.notify_all();
    }
}

void free_workers(wide_workers* p) {
    if (p == nullptr) {
        return;
    }
    delete[] p->batches;
    delete[] p->samples;
    delete[] p->scratch;
    delete[] p->threads;
    delete[] p->starts;
    delete p;
}

wide_batch& filling_batch(wide_workers& p) {
    return p.batches[p.sent % p.batch_count];
}

// Adds the oldest sent batch's frames to the totals, in frame order, once the workers are done.
void add_oldest(wide_range& w, wide_workers& p) {
    wide_batch& b = p.batches[p.added % p.batch_count];
    {
        std::unique_lock<std::mutex> hold(p.lock);
        p.batch_done.wait(hold, [&] { return b.done; });
    }
    for (int f = 0; f < b.frames; ++f) {
        b.energies[f].used = b.used[f];
        add_wide_energies(w, b.energies[f]);
    }
    ++p.added;
}

// Hands the batch being filled to the workers; the next one starts with the samples that its
// frames have not used up.
void send_filling(wide_range& w, wide_workers& p) {
    wide_batch& sent = filling_batch(p);
    {
        std::lock_guard<std::mutex> hold(p.lock);
        sent.done = false;
        ++p.sent;
    }
    p.work_waiting.notify_one();
    if (p.sent - p.added == p.batch_count) {
        add_oldest(w, p);
    }
    wide_batch& next = filling_batch(p);
    const std::size_t used =
        static_cast<std::size_t>(sent.frames) * static_cast<std::size_t>(w.hop);
    const std::size_t carry = p.filled - used;
    std::memcpy(next.ref, sent.ref + used, carry * sizeof *next.ref);
    std::memcpy(next.proc, sent.proc + used, carry * sizeof *next.proc);
    next.frames = 0;
    p.filled = carry;
}

// The frame ending at the batch's last sample is complete.
void complete_batch_frame(wide_range& w, wide_workers& p) {
    wide_batch& b = filling_batch(p);
    const std::int64_t start = w.frames_completed * w.hop;
    ++w.frames_completed;
    b.used[b.frames] = wide_frame_used(w, start);
    ++b.frames;
    if (b.frames == BATCH_FRAMES) {
        send_filling(w, p);
    }
}

template <typename sample>
void feed_any(wide_range& w, const sample* reference, const sample* processed, std::size_t count) {
    wide_workers& p = *w.workers;
    const auto hop = static_cast<std::size_t>(w.hop);
    const auto len = static_cast<std::size_t>(w.len);
    while (count > 0) {
        wide_batch& b = filling_batch(p);
        const std::size_t frame_end = static_cast<std::size_t>(b.frames) * hop + len;
        const std::size_t room = frame_end - p.filled;
        const std::size_t take = count < room ? count : room;
        float* ref = b.ref + p.filled;
        float* proc = b.proc + p.filled;
        for (std::size_t n = 0; n < take; ++n) {
            ref[n] = static_cast<float>(reference[n]);
            proc[n] = static_cast<float>(processed[n]);
        }
        p.filled += take;
        reference += take;
        processed += take;
        count -= take;
        if (p.filled == frame_end) {
            complete_batch_frame(w, p);
        }
    }
}

} // namespace

wide_workers* start_wide_workers(wide_range& w, int workers) {
    auto* p = new (std::nothrow) wide_workers{};
    if (p == nullptr) {
        return nullptr;
    }
    p->w = &w;
    p->batch_count = 2 * workers + 2;
    const std::size_t per_batch = batch_samples(w);
    p->batches = new (std::nothrow) wide_batch[p->batch_count]{};
    p->samples = new (std::nothrow) float[2 * per_batch * static_cast<std::size_t>(p->batch_count)];
    p->scratch = new (std::nothrow) wide_scratch[workers];
    p->threads = new (std::nothrow) pthread_t[workers];
    p->starts = new (std::nothrow) worker_start[workers];
    if (p->batches == nullptr || p->samples == nullptr || p->scratch == nullptr ||
        p->threads == nullptr || p->starts == nullptr) {
        free_workers(p);
        return nullptr;
    }
    for (int b = 0; b < p->batch_count; ++b) {
        p->batches[b].ref = p->samples + 2 * per_batch * static_cast<std::size_t>(b);
        p->batches[b].proc = p->batches[b].ref + per_batch;
    }
    for (int t = 0; t < workers; ++t) {
        p->scratch[t].transform = w.scratch.transform;
        p->starts[t] = worker_start{p, &p->scratch[t]};
    }
    // Fewer threads transform the same frames: the figures do not change.
    p->started = start_worker_threads(p->threads, workers, work, p->starts);
    if (p->started == 0) {
        free_workers(p);
        return nullptr;
    }
    std::memcpy(filling_batch(*p).ref, w.ref, w.filled * sizeof *w.ref);
    std::memcpy(filling_batch(*p).proc, w.proc, w.filled * sizeof *w.proc);
    p->filled = w.filled;
    return p;
}

void settle_wide_workers(wide_range& w) {
    wide_workers& p = *w.workers;
    if (filling_batch(p).frames > 0) {
        send_filling(w, p);
    }
    while (p.added < p.sent) {
        add_oldest(w, p);
    }
}

void release_wide_workers(wide_workers* p) {
    if (p == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(p->lock);
        // Set under the lock, so a worker cannot test it, miss the change and then sleep through
        // the wake-up.
        p->stopping = true;
    }
    p->work_waiting.notify_all();
    // The threads use the batches and the lock, so they must end before the memory goes.
    for (int t = 0; t < p->started; ++t) {
        pthread_join(p->threads[t], nullptr);
    }
    free_workers(p);
}

void stop_wide_workers(wide_range& w) {
    settle_wide_workers(w);
    wide_workers* p = w.workers;
    // Settling left no complete frame in this batch, so what remains is less than one frame.
    std::memcpy(w.ref, filling_batch(*p).ref, p->filled * sizeof *w.ref);
    std::memcpy(w.proc, filling_batch(*p).proc, p->filled * sizeof *w.proc);
    w.filled = p->filled;
    w.workers = nullptr;
    release_wide_workers(p);
}

void feed_wide_workers(wide_range& w, const float* reference, const float* processed,
                       std::size_t count) {
    feed_any(w, reference, processed, count);
}

void feed_wide_workers(wide_range& w, const std::int16_t* reference, const std::int16_t* processed,
                       std::size_t count) {
    feed_any(w, reference, processed, count);
}

} // namespace lorvenk::analysis
