/*
 * Reads two signals in step, one frame from each, and adds the band means of the active pairs to
 * the caller's totals. Every reader is primed before the first read; each turn then reads the
 * processed frame and the flag, analyses, tells the observer and fetches the next reference frame.
 * Counts and totals keep what was gathered so far even when an error ends the run.
 */
#include "analysis/frame_loop.h"

#include "analysis/frame_counter.h"

#include "analysis/frame_analysis.h"

namespace {

void add_means(const band_means& means, band_totals& totals) {
    for (int b = 0; b < means.bands_reached; ++b) {
        // Each sum is rounded back to float, so the totals depend on the order of the pairs.
        totals.ref_energy[b] =
            static_cast<float>(static_cast<double>(totals.ref_energy[b]) + means.ref[b]);
        totals.proc_energy[b] =
            static_cast<float>(static_cast<double>(totals.proc_energy[b]) + means.proc[b]);
    }
}

} // namespace

loop_status run_frame_loop(const analysis_params& params, const band_table&,
                           frame_sources& sources, band_totals& totals, frame_counts& counts) {
    counts = frame_counts{};
    if (prime_sample_reader(*sources.reference) == read_status::error) {
        return loop_status::reference_read_error;
    }
    if (prime_sample_reader(*sources.processed) == read_status::error) {
        return loop_status::processed_read_error;
    }
    if (sources.flags != nullptr && prime_sample_reader(*sources.flags) == read_status::error) {
        return loop_status::flag_read_error;
    }

    // All calls share this one object, so two runs must not overlap.
    static frame_analysis analysis;
    std::int16_t ref_pcm[MAX_FFT_LEN] = {};
    std::int16_t proc_pcm[MAX_FFT_LEN] = {};
    prepare_frame_analysis(params, analysis);
    const std::size_t len = params.frame_len;
    read_status got = read_items(*sources.reference, ref_pcm, len);
    for (std::int32_t frame = 0; got == read_status::ok; ++frame) {
        got = read_items(*sources.processed, proc_pcm, len);
        if (got == read_status::error) {
            return loop_status::processed_read_error;
        }
        // The reference frame already read is dropped, and the run still counts as complete.
        if (got == read_status::end) {
            break;
        }
        // Counted before its flag is read: a pair whose flag is missing is in frames_read but not
        // in frames_analysed.
        counts.frames_read = frame + 1;
        if (sources.progress != nullptr) {
            char counter[FRAME_COUNTER_CAPACITY];
            const int counter_len = format_frame_counter(counter, frame);
            std::fwrite(counter, 1, static_cast<std::size_t>(counter_len), sources.progress);
        }
        bool active = true;
        if (sources.flags != nullptr) {
            std::int16_t flag = 0;
            const read_status flag_got = read_items(*sources.flags, &flag, 1);
            if (flag_got == read_status::error) {
                return loop_status::flag_read_error;
            }
            if (flag_got == read_status::end) {
                return loop_status::missing_flag;
            }
            active = flag != 0;
        }
        band_means means;
        // An inactive pair reaches the observer with this 0, which marks the unfilled arrays as
        // holding no bands.
        means.bands_reached = 0;
        if (active) {
            analyse_frame_pair(analysis, params, ref_pcm, proc_pcm, means);
            add_means(means, totals);
            ++counts.frames_analysed;
        }
        if (sources.observer != nullptr) {
            sources.observer->on_frame(sources.observer->context, frame, active, means);
        }
        got = read_items(*sources.reference, ref_pcm, len);
    }
    // Errors in the processed signal have already returned, so an error here comes from the
    // reference.
    return got == read_status::error ? loop_status::reference_read_error : loop_status::complete;
}
