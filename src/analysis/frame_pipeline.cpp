#include "analysis/frame_pipeline.h"

#include "analysis/worker_threads.h"

#include <pthread.h>
#include <sched.h>

#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace lorvenk::analysis {

namespace {

// Blocks in flight per thread: one being analysed and one waiting, so that no worker idles
// while the feeding thread tells a block on.
constexpr int BLOCKS_PER_THREAD = 2;

} // namespace

struct worker_start {
    frame_pipeline* pipeline;
    frame_analysis* scratch;
};

struct pipeline_block {
    float* ref; // block_frames pairs of fft_len samples, zero beyond frame_len
    float* proc;
    std::int16_t* ref_items; // block_frames pairs of frame_len samples
    std::int16_t* proc_items;
    int frames;       // pairs closed into the block
    bool done;        // analysed; guarded by the pipeline's lock
    bool with_levels; // set when sent
    bool active[MAX_BLOCK_FRAMES];
    bool as_items[MAX_BLOCK_FRAMES]; // the pair is held in ref_items and proc_items
    // A block that the thread analysing it reads from the pair source first.
    bool from_source;
    std::int64_t first; // the source's index of its first pair
    bool came_short;    // the source gave fewer pairs than the block holds
    bool not_finite;    // and stopped before a pair with a sample that is not finite
    std::int16_t flags[MAX_BLOCK_FRAMES];
    band_means means[MAX_BLOCK_FRAMES];
    frame_levels levels[MAX_BLOCK_FRAMES];
};

// Blocks are filled, sent, taken and told in one order, round the ring: block i of the run
// sits in blocks[i % block_count]. The counters only grow.
struct frame_pipeline {
    analysis_params params;
    double level_scale;
    bool levels_wanted; // feeding thread only
    int block_frames;
    int block_count;
    pipeline_block* blocks;
    float* samples;          // every block's frames, in one allocation
    std::int16_t* items;     // every block's frames as 16-bit samples, in one allocation
    frame_analysis* scratch; // one per thread: the workers that started, then the feeder
    pthread_t* workers;
    worker_start* starts; // what each worker is started with
    int worker_count;
    std::uint64_t sent;                // blocks handed to the threads (under the lock)
    std::uint64_t taken;               // blocks a thread has begun (under the lock)
    std::uint64_t told;                // blocks told to the sink (feeding thread only)
    bool stopping;                     // under the lock
    const lorvenk_pair_source* source; // while a feed from a source runs
    bool source_flags;                 // its pairs come with flags
    bool source_ended;                 // under the lock: blocks not yet read are not read
    std::mutex lock;
    std::condition_variable work_waiting;
    std::condition_variable block_done;
};

namespace {

void analyse_block(const frame_pipeline& p, pipeline_block& block, frame_analysis& scratch) {
    const std::ptrdiff_t stride = p.params.fft_len;
    const std::ptrdiff_t item_stride = p.params.frame_len;
    for (int f = 0; f < block.frames; ++f) {
        block.means[f].bands_reached = 0;
        if (!block.active[f]) {
            continue;
        }
        if (block.as_items[f]) {
            analyse_frame_pair(scratch, p.params, block.ref_items + f * item_stride,
                               block.proc_items + f * item_stride, block.means[f]);
        } else {
            analyse_frame_pair(scratch, p.params, block.ref + f * stride, block.proc + f * stride,
                               block.means[f]);
        }
        if (block.with_levels) {
            for (int b = 0; b < block.means[f].bands_reached; ++b) {
                block.levels[f].ref_dbfs[b] =
                    level_dbfs(block.means[f].ref_power[b], p.level_scale);
                block.levels[f].proc_dbfs[b] =
                    level_dbfs(block.means[f].proc_power[b], p.level_scale);
            }
        }
    }
}

// Reads a source's block into the block's own buffers: 16-bit samples as they come, floats
// spread out to fft_len each with zeros after the frame.
void read_source_block(const frame_pipeline& p, pipeline_block& block) {
    const lorvenk_pair_source& source = *p.source;
    const auto want = static_cast<std::size_t>(p.block_frames);
    const auto frame_len = static_cast<std::size_t>(p.params.frame_len);
    const auto fft_len = static_cast<std::size_t>(p.params.fft_len);
    std::int16_t* flags = p.source_flags ? block.flags : nullptr;
    const bool items = source.read != nullptr;
    std::size_t got = 0;
    block.not_finite = false;
    if (items) {
        got = source.read(source.context, block.first, want, block.ref_items, block.proc_items,
                          flags);
        got = got < want ? got : want;
    } else {
        got = source.read_float(source.context, block.first, want, block.ref, block.proc, flags);
        got = got < want ? got : want;
        const std::size_t finite = finite_pairs(block.ref, block.proc, got, frame_len);
        block.not_finite = finite < got;
        got = finite;
        // Back to front, so that no frame is overwritten before it moves.
        for (std::size_t f = got; f-- > 0;) {
            for (float* signal : {block.ref, block.proc}) {
                std::memmove(signal + f * fft_len, signal + f * frame_len,
                             frame_len * sizeof *signal);
                std::memset(signal + f * fft_len + frame_len, 0,
                            (fft_len - frame_len) * sizeof *signal);
            }
        }
    }
    block.frames = static_cast<int>(got);
    block.came_short = got < want;
    for (std::size_t f = 0; f < got; ++f) {
        block.active[f] = flags == nullptr || flags[f] != 0;
        block.as_items[f] = items;
    }
}

// With the lock held: takes the next block sent and not yet begun, analyses it without the
// lock (reading it first where it comes from a source), and marks it done.
void run_next_block(frame_pipeline& p, std::unique_lock<std::mutex>& hold,
                    frame_analysis& scratch) {
    pipeline_block& block = p.blocks[p.taken++ % static_cast<std::uint64_t>(p.block_count)];
    const bool skip_reading = p.source_ended;
    hold.unlock();
    if (block.from_source) {
        if (skip_reading) {
            block.frames = 0;
            block.came_short = true;
        } else {
            read_source_block(p, block);
        }
    }
    analyse_block(p, block, scratch);
    hold.lock();
    block.done = true;
    p.block_done.notify_all();
}

void* work(void* start) {
    const worker_start& w = *static_cast<const worker_start*>(start);
    frame_pipeline* p = w.pipeline;
    frame_analysis& scratch = *w.scratch;
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->work_waiting.wait(hold, [p] { return p->stopping || p->taken < p->sent; });
        if (p->stopping) {
            return nullptr;
        }
        run_next_block(*p, hold, scratch);
    }
}

pipeline_block& block_at(frame_pipeline& p, std::uint64_t index) {
    return p.blocks[index % static_cast<std::uint64_t>(p.block_count)];
}

void tell_block(frame_pipeline& p, pipeline_block& block, const pair_sink& sink) {
    for (int f = 0; f < block.frames; ++f) {
        sink.take(sink.context, block.active[f], block.means[f],
                  block.with_levels ? &block.levels[f] : nullptr);
    }
    block.frames = 0;
    block.from_source = false;
    ++p.told;
}

// Waits for the oldest block in flight, analysing blocks in this thread while it is not done.
pipeline_block& wait_for_oldest(frame_pipeline& p) {
    pipeline_block& block = block_at(p, p.told);
    std::unique_lock<std::mutex> hold(p.lock);
    while (!block.done) {
        if (p.taken < p.sent) {
            run_next_block(p, hold, p.scratch[p.worker_count]);
        } else {
            p.block_done.wait(hold);
        }
    }
    return block;
}

void tell_oldest(frame_pipeline& p, const pair_sink& sink) {
    tell_block(p, wait_for_oldest(p), sink);
}

// Tells the blocks at the front that are done, without waiting.
void tell_finished(frame_pipeline& p, const pair_sink& sink) {
    while (p.told < p.sent) {
        pipeline_block& block = block_at(p, p.told);
        {
            std::lock_guard<std::mutex> hold(p.lock);
            if (!block.done) {
                return;
            }
        }
        tell_block(p, block, sink);
    }
}

void send_filling_block(frame_pipeline& p) {
    {
        std::lock_guard<std::mutex> hold(p.lock);
        block_at(p, p.sent).done = false;
        block_at(p, p.sent).with_levels = p.levels_wanted;
        ++p.sent;
    }
    p.work_waiting.notify_one();
}

void free_pipeline(frame_pipeline* p) {
    delete[] p->starts;
    delete[] p->workers;
    delete[] p->scratch;
    std::free(p->samples);
    delete[] p->items;
    delete[] p->blocks;
    delete p;
}

} // namespace

frame_pipeline* start_frame_pipeline(const analysis_params& params, const frame_analysis& prepared,
                                     int threads, int block_frames, double level_scale) {
    threads = threads < 1 ? 1 : (threads > MAX_ANALYSIS_THREADS ? MAX_ANALYSIS_THREADS : threads);
    block_frames =
        block_frames < 1 ? 1 : (block_frames > MAX_BLOCK_FRAMES ? MAX_BLOCK_FRAMES : block_frames);
    auto* p = new (std::nothrow) frame_pipeline{};
    if (p == nullptr) {
        return nullptr;
    }
    p->params = params;
    p->level_scale = level_scale;
    p->block_frames = block_frames;
    p->block_count = BLOCKS_PER_THREAD * threads;
    const std::size_t block_samples =
        static_cast<std::size_t>(block_frames) * static_cast<std::size_t>(params.fft_len);
    p->blocks = new (std::nothrow) pipeline_block[p->block_count]{};
    // Zeroed by the system as its pages are first touched: a feed that brings 16-bit pairs
    // never touches them, and the start of the workers waits for no clearing of megabytes.
    p->samples = static_cast<float*>(
        std::calloc(2 * block_samples * static_cast<std::size_t>(p->block_count), sizeof(float)));
    const std::size_t block_items =
        static_cast<std::size_t>(block_frames) * static_cast<std::size_t>(params.frame_len);
    p->items =
        new (std::nothrow) std::int16_t[2 * block_items * static_cast<std::size_t>(p->block_count)];
    p->scratch = new (std::nothrow) frame_analysis[threads];
    p->workers = new (std::nothrow) pthread_t[threads];
    p->starts = new (std::nothrow) worker_start[threads];
    if (p->blocks == nullptr || p->samples == nullptr || p->items == nullptr ||
        p->scratch == nullptr || p->workers == nullptr || p->starts == nullptr) {
        free_pipeline(p);
        return nullptr;
    }
    for (int b = 0; b < p->block_count; ++b) {
        p->blocks[b].ref = p->samples + 2 * block_samples * static_cast<std::size_t>(b);
        p->blocks[b].proc = p->blocks[b].ref + block_samples;
        p->blocks[b].ref_items = p->items + 2 * block_items * static_cast<std::size_t>(b);
        p->blocks[b].proc_items = p->blocks[b].ref_items + block_items;
    }
    for (int t = 0; t < threads; ++t) {
        p->scratch[t] = prepared;
    }
    for (int t = 0; t < threads - 1; ++t) {
        p->starts[t] = worker_start{p, &p->scratch[t]};
    }
    // Fewer threads analyse the same blocks: the figures do not change.
    p->worker_count = start_worker_threads(p->workers, threads - 1, work, p->starts);
    return p;
}

void stop_frame_pipeline(frame_pipeline* p) {
    if (p == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->stopping = true;
    }
    p->work_waiting.notify_all();
    for (int t = 0; t < p->worker_count; ++t) {
        pthread_join(p->workers[t], nullptr);
    }
    free_pipeline(p);
}

void want_pipeline_levels(frame_pipeline& p, bool wanted) {
    p.levels_wanted = wanted;
}

float* filling_reference(frame_pipeline& p) {
    pipeline_block& block = block_at(p, p.sent);
    return block.ref + static_cast<std::ptrdiff_t>(block.frames) * p.params.fft_len;
}

float* filling_processed(frame_pipeline& p) {
    pipeline_block& block = block_at(p, p.sent);
    return block.proc + static_cast<std::ptrdiff_t>(block.frames) * p.params.fft_len;
}

std::int16_t* filling_reference_items(frame_pipeline& p) {
    pipeline_block& block = block_at(p, p.sent);
    return block.ref_items + static_cast<std::ptrdiff_t>(block.frames) * p.params.frame_len;
}

std::int16_t* filling_processed_items(frame_pipeline& p) {
    pipeline_block& block = block_at(p, p.sent);
    return block.proc_items + static_cast<std::ptrdiff_t>(block.frames) * p.params.frame_len;
}

bool filling_as_items(frame_pipeline& p) {
    pipeline_block& block = block_at(p, p.sent);
    return block.as_items[block.frames];
}

void set_filling_as_items(frame_pipeline& p, bool as_items) {
    pipeline_block& block = block_at(p, p.sent);
    block.as_items[block.frames] = as_items;
}

void filling_items_to_floats(frame_pipeline& p, std::size_t filled) {
    const std::int16_t* ref_items = filling_reference_items(p);
    const std::int16_t* proc_items = filling_processed_items(p);
    float* ref = filling_reference(p);
    float* proc = filling_processed(p);
    for (std::size_t n = 0; n < filled; ++n) {
        ref[n] = static_cast<float>(ref_items[n]);
        proc[n] = static_cast<float>(proc_items[n]);
    }
    set_filling_as_items(p, false);
}

void close_filling_pair(frame_pipeline& p, bool active, const pair_sink& sink) {
    pipeline_block& block = block_at(p, p.sent);
    block.active[block.frames] = active;
    ++block.frames;
    if (block.frames < p.block_frames) {
        return;
    }
    send_filling_block(p);
    // The next block to fill must have been told.
    while (p.sent - p.told >= static_cast<std::uint64_t>(p.block_count)) {
        tell_oldest(p, sink);
    }
    tell_finished(p, sink);
}

void drain_frame_pipeline(frame_pipeline& p, const pair_sink& sink, std::size_t partial) {
    const bool send = block_at(p, p.sent).frames > 0;
    const float* partial_ref = filling_reference(p);
    const float* partial_proc = filling_processed(p);
    const std::int16_t* partial_ref_items = filling_reference_items(p);
    const std::int16_t* partial_proc_items = filling_processed_items(p);
    const bool partial_as_items = filling_as_items(p);
    if (send) {
        send_filling_block(p);
    }
    while (p.told < p.sent) {
        tell_oldest(p, sink);
    }
    if (send) {
        // The block the partial pair sat in is told and idle now; the pair goes on in the next.
        set_filling_as_items(p, partial_as_items);
        if (partial_as_items) {
            std::memcpy(filling_reference_items(p), partial_ref_items,
                        partial * sizeof *partial_ref_items);
            std::memcpy(filling_processed_items(p), partial_proc_items,
                        partial * sizeof *partial_proc_items);
        } else {
            std::memcpy(filling_reference(p), partial_ref, partial * sizeof *partial_ref);
            std::memcpy(filling_processed(p), partial_proc, partial * sizeof *partial_proc);
        }
    }
}

std::size_t finite_pairs(const float* reference, const float* processed, std::size_t count,
                         std::size_t frame_len) {
    for (std::size_t n = 0; n < count * frame_len; ++n) {
        if (!std::isfinite(reference[n]) || !std::isfinite(processed[n])) {
            return n / frame_len;
        }
    }
    return count;
}

source_end feed_pipeline_from_source(frame_pipeline& p, const lorvenk_pair_source& source,
                                     std::int64_t first, bool with_flags, const pair_sink& sink) {
    p.source = &source;
    p.source_flags = with_flags;
    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.source_ended = false;
    }
    const auto count = static_cast<std::uint64_t>(p.block_count);
    source_end end{false};
    for (;;) {
        while (p.sent - p.told < count) {
            pipeline_block& block = block_at(p, p.sent);
            block.from_source = true;
            block.first = first;
            first += p.block_frames;
            send_filling_block(p);
        }
        pipeline_block& oldest = wait_for_oldest(p);
        const bool last = oldest.came_short;
        end.not_finite = oldest.not_finite;
        tell_block(p, oldest, sink);
        if (last) {
            break;
        }
    }
    {
        std::lock_guard<std::mutex> hold(p.lock);
        p.source_ended = true;
    }
    // The blocks beyond the end: read by now, or skipped; none is told.
    while (p.told < p.sent) {
        pipeline_block& beyond = wait_for_oldest(p);
        beyond.frames = 0;
        beyond.from_source = false;
        ++p.told;
    }
    p.source = nullptr;
    return end;
}

int default_thread_count() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int count = 1;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        count = CPU_COUNT(&allowed);
    }
    if (count < 1) {
        count = 1;
    }
    return count > LORVENK_DEFAULT_THREAD_LIMIT ? LORVENK_DEFAULT_THREAD_LIMIT : count;
}

} // namespace lorvenk::analysis
