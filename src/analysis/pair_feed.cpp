// Feeding from a pair source: the first pairs and every pair of a measurement that cannot hand
// its blocks to the threads are read here and fed as any samples are; once the threads run,
// they read their blocks themselves.

#include <memory>
#include <new>

#include "analysis/measurement.h"

namespace lorvenk::analysis {

namespace {

// One block of pairs read in the feeding thread.
template <typename sample> struct fed_block {
    std::unique_ptr<sample[]> reference;
    std::unique_ptr<sample[]> processed;
    std::int16_t flags[MAX_BLOCK_FRAMES];
};

template <typename sample> bool make_block(fed_block<sample>& block, std::size_t samples) {
    block.reference.reset(new (std::nothrow) sample[samples]);
    block.processed.reset(new (std::nothrow) sample[samples]);
    return block.reference != nullptr && block.processed != nullptr;
}

std::size_t read_block(const lorvenk_pair_source& source, std::int64_t first, std::size_t count,
                       fed_block<std::int16_t>& block, std::int16_t* flags) {
    const std::size_t got = source.read(source.context, first, count, block.reference.get(),
                                        block.processed.get(), flags);
    // Caps the count at what was asked for, so a source reporting more cannot lead later steps
    // past the end of the buffers.
    return got < count ? got : count;
}

std::size_t read_block(const lorvenk_pair_source& source, std::int64_t first, std::size_t count,
                       fed_block<float>& block, std::int16_t* flags) {
    const std::size_t got = source.read_float(source.context, first, count, block.reference.get(),
                                              block.processed.get(), flags);
    return got < count ? got : count;
}

// 16-bit samples cannot hold NaN or infinity, so every pair read counts; the float overload has to
// look at the values.
std::size_t finite_part(const fed_block<std::int16_t>&, std::size_t got, std::size_t) {
    return got;
}

std::size_t finite_part(const fed_block<float>& block, std::size_t got, std::size_t frame_len) {
    return finite_pairs(block.reference.get(), block.processed.get(), got, frame_len);
}

template <typename sample>
lorvenk_error feed_from(lorvenk_measurement& m, const lorvenk_pair_source& source) {
    const auto frame_len = static_cast<std::size_t>(m.params.frame_len);
    fed_block<sample> block;
    if (!make_block(block, static_cast<std::size_t>(MAX_BLOCK_FRAMES) * frame_len)) {
        return LORVENK_ERROR_OUT_OF_MEMORY;
    }
    // The threads can read for themselves only from a pair boundary with no flags waiting,
    // and not while the wide-range analysis takes every sample in this thread.
    const bool threads_read = m.wide == nullptr && m.filled == 0 && m.flags.count == 0;
    std::int64_t first = 0;
    for (;;) {
        if (threads_read) {
            start_threads_when_due(m);
            if (m.pipeline != nullptr) {
                break;
            }
        }
        auto want = static_cast<std::size_t>(MAX_BLOCK_FRAMES);
        const std::int64_t until_threads =
            static_cast<std::int64_t>(m.tuning.start_frames) - m.frames_read;
        if (threads_read && m.threads > 1 && !m.pipeline_refused && until_threads > 0 &&
            until_threads < static_cast<std::int64_t>(want)) {
            want = static_cast<std::size_t>(until_threads);
        }
        std::size_t got =
            read_block(source, first, want, block, m.with_flags ? block.flags : nullptr);
        const std::size_t finite = finite_part(block, got, frame_len);
        if (m.with_flags && !push_flags(m.flags, block.flags, finite)) {
            return LORVENK_ERROR_OUT_OF_MEMORY;
        }
        const lorvenk_error error =
            feed_samples(m, block.reference.get(), block.processed.get(), finite * frame_len);
        if (error != LORVENK_OK) {
            return error;
        }
        first += static_cast<std::int64_t>(finite);
        if (finite < want) {
            return finite < got ? LORVENK_ERROR_NOT_FINITE : LORVENK_OK;
        }
    }
    block = fed_block<sample>{};
    settle_pairs(m);
    m.fed = true;
    want_pipeline_levels(*m.pipeline, m.callback != nullptr);
    m.telling = true;
    const source_end end =
        feed_pipeline_from_source(*m.pipeline, source, first, m.with_flags, sink_of(m));
    m.telling = false;
    if (m.too_many_frames) {
        m.failed = true;
        return LORVENK_ERROR_TOO_MANY_FRAMES;
    }
    return end.not_finite ? LORVENK_ERROR_NOT_FINITE : LORVENK_OK;
}

} // namespace

lorvenk_error feed_pairs(lorvenk_measurement& m, const lorvenk_pair_source& source) {
    if (m.failed) {
        return LORVENK_ERROR_FAILED;
    }
    // A source with both callbacks is read as 16-bit; read_float is used only when read is null.
    return source.read != nullptr ? feed_from<std::int16_t>(m, source)
                                  : feed_from<float>(m, source);
}

} // namespace lorvenk::analysis
