/*
 * Carries out one measurement request, from opening its inputs to reading its figures, and reports
 * a failure as a kind with a ready message. run_module_request resets the results and wraps the
 * work in a run check; measure_request opens the inputs, creates the library's measurement, checks
 * the formats, applies the delay, feeds the frames and reads the figures. The first step that
 * fails records its fault and ends the work, so the order of the steps decides which fault is
 * reported when a request has several. If a trace is wanted, a callback gathers it while the
 * frames are fed.
 */
#include "module_run.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "input_reader.h"
#include "module_delay.h"
#include "run_check.h"
#include "report/frame_level.h"
#include "report/measured_bands.h"
#include "tool_message.h"

namespace {

// Frame pairs gathered before each feed: few calls into the library, little memory.
constexpr std::size_t BATCH_FRAMES = 32;
// The largest frame of an accepted rate: 20 ms at 96000 Hz.
constexpr std::size_t MAX_FRAME_LEN = 1920;

// The message is rendered at once, because `f` may point into the request's paths while the
// outcome keeps a string of its own.
void set_fault(module_outcome& outcome, module_fault_kind kind, const run_fault& f) {
    outcome.fault.kind = kind;
    outcome.fault.message = tool_message(f);
}

void set_file_fault(module_outcome& outcome, fault kind, const std::string& path) {
    set_fault(outcome, module_fault_kind::file, fault_of(kind, path.c_str()));
}

// Unlike set_file_fault, this lets the reader speak first: an audio file refused partway gives its
// own reason, and `kind` serves only when there is none.
void set_read_fault(module_outcome& outcome, const input_reader& in, fault kind,
                    const std::string& path) {
    set_fault(outcome, module_fault_kind::file, read_fault_of(in, kind, path));
}

// A fault of the library that no argument check of the module stands before: no memory, as
// a rule. The tool reports it the same way.
void set_library_fault(module_outcome& outcome, lorvenk_error error) {
    set_fault(outcome,
              error == LORVENK_ERROR_OUT_OF_MEMORY ? module_fault_kind::memory
                                                   : module_fault_kind::argument,
              fault_of(fault::cannot_measure, lorvenk_error_message(error)));
}

// Both edges are copied before the kind is known, so that whichever fault the switch picks can
// name them. An error without a case of its own goes to set_library_fault, which does not use
// them.
void set_setup_fault(module_outcome& outcome, const lorvenk_fault& setup) {
    run_fault f = fault_of(fault::none);
    f.lower_hz = static_cast<double>(setup.lower_hz);
    f.upper_hz = static_cast<double>(setup.upper_hz);
    switch (setup.error) {
    case LORVENK_ERROR_BAD_RATE:
        f.kind = fault::bad_rate;
        break;
    case LORVENK_ERROR_BAD_BAND_COUNT:
    case LORVENK_ERROR_BAD_BAND_EDGE:
        f.kind = fault::bad_bands;
        break;
    case LORVENK_ERROR_BAD_ORDER:
        f.kind = fault::bad_band_order;
        break;
    case LORVENK_ERROR_NO_BANDS:
        f.kind = fault::no_bands;
        break;
    case LORVENK_ERROR_LOW_RESOLUTION:
        f.kind = fault::low_resolution;
        break;
    case LORVENK_ERROR_EMPTY_BAND:
        f.kind = fault::empty_band;
        break;
    default:
        set_library_fault(outcome, setup.error);
        return;
    }
    set_fault(outcome, module_fault_kind::argument, f);
}

// Opens a signal as the tool does and refuses, with the tool's messages, a file that cannot
// be measured as it is. A raw file's first block is read here, so that a read error shows
// before the next input is judged. Arrays hold samples only.
bool open_signal(input_reader& in, const std::string& path, const module_request& request,
                 fault read_error, module_outcome& outcome) {
    const audio_open_result opened = open_signal_input(in, request.fs, request.channel);
    // `f` starts as no fault and gets its kind in the switch; the path and the detail are common
    // to all the refusals.
    run_fault f = fault_of(fault::none, path.c_str());
    f.detail = opened.detail;
    switch (opened.status) {
    case audio_status::ok:
        // Only an error refuses the input. A status of `end` passes, so a signal without samples
        // is left for measure_frames to find at its end.
        if (prime_signal_input(in) == read_status::error) {
            set_read_fault(outcome, in, read_error, path);
            return false;
        }
        return true;
    case audio_status::unsupported:
        f.kind = fault::unsupported_format;
        break;
    case audio_status::damaged:
        f.kind = fault::damaged_audio;
        break;
    case audio_status::choose_channel:
        f.kind = fault::choose_channel;
        f.number = opened.channels;
        break;
    case audio_status::no_such_channel:
        f.kind = fault::no_such_channel;
        f.number = request.channel;
        break;
    // The fault carries both rates, the file's own and the requested one, so that the message can
    // set them side by side.
    case audio_status::rate_mismatch:
        f.kind = fault::file_rate_mismatch;
        f.file_rate = static_cast<unsigned>(opened.rate);
        f.fs = static_cast<double>(request.fs);
        break;
    }
    set_fault(outcome, module_fault_kind::file, f);
    return false;
}

// Primes a flag file and refuses an audio file, as the tool does: its header would be taken
// for flags.
bool check_flag_file(input_reader& in, const std::string& path, module_outcome& outcome) {
    // Priming comes first, so a file that cannot be read is reported as a read error before its
    // beginning is judged.
    if (open_flag_input(in) == read_status::error) {
        set_file_fault(outcome, fault::read_flags, path);
        return false;
    }
    const run_fault f = flag_input_fault(in, path);
    if (f.kind != fault::none) {
        set_fault(outcome, module_fault_kind::file, f);
        return false;
    }
    return true;
}

// Lets a unique_ptr give the measurement back to the library on every way out of measure_request,
// an exception included.
struct measurement_deleter {
    void operator()(lorvenk_measurement* m) const { lorvenk_destroy(m); }
};

// The context of collect_frame. It lives on the stack of measure_request, so it must stay in scope
// while frames are fed; `out_of_memory` carries a failed allocation back past the library.
struct trace_collector {
    module_trace* trace;
    bool out_of_memory;
};

// Called from inside the library: nothing may be thrown through it.
void collect_frame(void* context, const lorvenk_frame* frame) {
    auto& collector = *static_cast<trace_collector*>(context);
    // After a failed allocation the columns may differ in length, so nothing more is added;
    // measure_request reports a memory fault once the feeding returns.
    if (collector.out_of_memory) {
        return;
    }
    module_trace& t = *collector.trace;
    const double missing = std::numeric_limits<double>::quiet_NaN();
    try {
        t.active.push_back(frame->active != 0 ? 1 : 0);
        // Each frame adds exactly `t.bands` values to each table, so row i starts at i * t.bands:
        // with 18 bands, frame 2 starts at value 36. Inactive frames, and bands that the frame
        // does not hold, are filled with NaN to keep the rows even.
        for (int b = 0; b < t.bands; ++b) {
            if (frame->active != 0 && b < frame->bands) {
                const double ref_db = frame_level_db(frame->ref_means[b]);
                const double proc_db = frame_level_db(frame->proc_means[b]);
                t.ref_db.push_back(ref_db);
                t.proc_db.push_back(proc_db);
                // Both levels are in decibels, so their difference is the gain: 60 in the
                // reference and 54 in the processed signal give -6.
                t.gain_db.push_back(proc_db - ref_db);
                // An infinite level, like a NaN one, is stored as NaN, so these two tables hold
                // finite values or NaN and nothing else.
                t.ref_dbfs.push_back(std::isfinite(frame->ref_dbfs[b]) ? frame->ref_dbfs[b]
                                                                       : missing);
                t.proc_dbfs.push_back(std::isfinite(frame->proc_dbfs[b]) ? frame->proc_dbfs[b]
                                                                         : missing);
            } else {
                t.ref_db.push_back(missing);
                t.proc_db.push_back(missing);
                t.gain_db.push_back(missing);
                t.ref_dbfs.push_back(missing);
                t.proc_dbfs.push_back(missing);
            }
        }
    } catch (const std::bad_alloc&) {
        collector.out_of_memory = true;
    }
}

// Each signal takes 32 * 1920 = 61440 floats, and the whole about 492 kB, which is too large to
// put on a thread's stack lightly.
struct batch_buffers {
    float reference[BATCH_FRAMES * MAX_FRAME_LEN];
    float processed[BATCH_FRAMES * MAX_FRAME_LEN];
    std::int16_t flags[BATCH_FRAMES];
};

// On false the fault is already recorded, and the caller has only to return.
bool fed(lorvenk_error error, module_outcome& outcome) {
    if (error == LORVENK_OK) {
        return true;
    }
    set_library_fault(outcome, error);
    return false;
}

// Reads frame pairs (and their flags) in the tool's order until either signal ends, and
// feeds them to the measurement a batch at a time.
bool measure_frames(const module_request& request, input_reader& reference,
                    input_reader& processed, input_reader* flags, lorvenk_measurement* m,
                    run_check& check, module_outcome& outcome) {
    const auto len = static_cast<std::size_t>(lorvenk_frame_length(m));
    // Protects the buffers: frames are written at multiples of `len`, so a length above
    // MAX_FRAME_LEN could run past their end, and a length of 0 would take nothing from the
    // inputs.
    if (len == 0 || len > MAX_FRAME_LEN) {
        set_fault(outcome, module_fault_kind::argument, fault_of(fault::bad_rate));
        return false;
    }
    auto buffers = std::make_unique<batch_buffers>();
    for (bool more = true; more;) {
        // Asked once a batch, so at most 32 frame pairs, 0.64 s of sound at 20 ms each, pass
        // between two checks. No fault is recorded here, because run_module_request reports the
        // stop.
        if (!run_goes_on(check)) {
            return false;
        }
        std::size_t frames = 0;
        while (frames < BATCH_FRAMES) {
            // Frames are packed without gaps: at 960 samples a frame, frame 3 starts at offset
            // 2880.
            const read_status ref_got =
                take_samples(reference, buffers->reference + frames * len, len);
            if (ref_got == read_status::error) {
                set_read_fault(outcome, reference, fault::read_reference, request.reference.path);
                return false;
            }
            // Leaves only the gathering loop: the pairs already gathered are still fed below, and
            // then `more` ends the outer one.
            if (ref_got == read_status::end) {
                more = false;
                break;
            }
            const read_status proc_got =
                take_samples(processed, buffers->processed + frames * len, len);
            if (proc_got == read_status::error) {
                set_read_fault(outcome, processed, fault::read_processed,
                               request.processed.path);
                return false;
            }
            // The reference frame just read has no partner. `frames` has not been raised for it,
            // so it is never fed.
            if (proc_got == read_status::end) {
                more = false;
                break;
            }
            if (flags != nullptr) {
                const read_status flag_got = take_flags(*flags, buffers->flags + frames, 1);
                if (flag_got == read_status::error) {
                    set_file_fault(outcome, fault::read_flags, request.flags.path);
                    return false;
                }
                // Every complete pair needs its flag: 100 pairs with 99 flags fail the run, while
                // flags beyond the last pair are never asked for.
                if (flag_got == read_status::end) {
                    set_fault(outcome,
                              is_file_input(*flags) ? module_fault_kind::file
                                                    : module_fault_kind::argument,
                              fault_of(fault::missing_flag));
                    return false;
                }
            }
            ++frames;
        }
        // The flags go in ahead of the samples of the same frames, one flag against `len` samples
        // of each signal. The last batch may be short or empty: 70 pairs go as 32, 32 and 6, and
        // 64 pairs as 32, 32 and 0.
        if (flags != nullptr && !fed(lorvenk_feed_flags(m, buffers->flags, frames), outcome)) {
            return false;
        }
        if (!fed(lorvenk_feed_float(m, buffers->reference, buffers->processed, frames * len),
                 outcome)) {
            return false;
        }
    }
    return true;
}

// The figures of a measurement that has ended; a run whose sums overflowed fails as the
// tool's does, an array's fault where both signals are arrays.
void read_figures(const module_request& request, lorvenk_measurement* m,
                  module_outcome& outcome) {
    lorvenk_get_frames(m, &outcome.frames_read, &outcome.frames_analysed);
    outcome.bands_listed = lorvenk_bands_listed(m);
    for (int b = 0; b < outcome.bands_listed; ++b) {
        lorvenk_get_band(m, b, &outcome.bands[b]);
        lorvenk_get_band_detail(m, b, &outcome.details[b]);
        if (!band_is_finite(outcome.bands[b], outcome.details[b])) {
            const bool arrays =
                request.reference.items != nullptr && request.processed.items != nullptr;
            set_fault(outcome, arrays ? module_fault_kind::argument : module_fault_kind::file,
                      fault_of(fault::totals_not_finite));
            // Set back to 0 so that the bands copied before the overflowed one are not taken for
            // results; the frame counts stay.
            outcome.bands_listed = 0;
            return;
        }
    }
}

void measure_request(const module_request& request, run_check& check,
                     module_outcome& outcome) {
    try {
        // The tool opens its files as it reads their options, -i, -o and -v, then checks the
        // rate and the band table, then the signals' formats.
        input_reader reference{};
        input_reader processed{};
        // Stays empty when the request has no flags; measure_frames then gets a null pointer in
        // its place.
        input_reader flags{};
        if (!open_input(reference, request.reference)) {
            set_file_fault(outcome, fault::open_reference, request.reference.path);
            return;
        }
        if (!open_input(processed, request.processed)) {
            set_file_fault(outcome, fault::open_processed, request.processed.path);
            return;
        }
        if (request.with_flags && !open_input(flags, request.flags)) {
            set_file_fault(outcome, fault::open_flags, request.flags.path);
            return;
        }

        lorvenk_measurement* created = nullptr;
        lorvenk_fault setup{};
        const lorvenk_error error =
            lorvenk_create(request.fs, request.band_count > 0 ? request.band_edges : nullptr,
                           request.band_count, request.with_flags ? 1 : 0, &created, &setup);
        // Takes ownership before the error is looked at, so that whatever was created is destroyed
        // on the failing path too.
        const std::unique_ptr<lorvenk_measurement, measurement_deleter> m(created);
        if (error != LORVENK_OK) {
            // set_setup_fault chooses by this field, so it must hold the code that the call
            // returned.
            setup.error = error;
            set_setup_fault(outcome, setup);
            return;
        }
        lorvenk_set_threads(m.get(), request.threads);  // the binding checked the range

        // The || keeps the order: the processed signal is judged only after the reference has
        // passed.
        if (!open_signal(reference, request.reference.path, request, fault::read_reference,
                         outcome) ||
            !open_signal(processed, request.processed.path, request, fault::read_processed,
                         outcome)) {
            return;
        }
        if (request.with_flags && !check_flag_file(flags, request.flags.path, outcome)) {
            return;
        }
        // Declared outside the block below because the readers hand these samples out again while
        // the frames are measured.
        module_read_ahead ahead;
        if (request.delay.mode != delay_mode::none) {
            outcome.fault = align_inputs(request, reference, processed, ahead, check,
                                         outcome.delay_samples, outcome.delay_confidence);
            // For a delay-only request the lag and its confidence are the whole result, so no
            // frame is fed.
            if (outcome.fault.kind != module_fault_kind::none || request.delay_only) {
                return;
            }
        }

        trace_collector collector{&outcome.trace, false};
        // Must be set before the feeding starts, since collect_frame takes the width of its rows
        // from it.
        outcome.trace.bands = lorvenk_bands_reached(m.get());
        if (request.want_trace) {
            lorvenk_set_frame_callback(m.get(), collect_frame, &collector);
        }
        if (!measure_frames(request, reference, processed, request.with_flags ? &flags : nullptr,
                            m.get(), check, outcome)) {
            return;
        }
        // The callback can only leave a mark, so a trace cut short is found here, after a feed
        // that may itself have succeeded.
        if (collector.out_of_memory) {
            outcome.fault = module_fault{module_fault_kind::memory, std::string()};
            return;
        }
        read_figures(request, m.get(), outcome);
    } catch (const std::bad_alloc&) {
        // An allocation that fails above, such as that of the batch buffers, ends as a memory
        // fault without text.
        outcome.fault = module_fault{module_fault_kind::memory, std::string()};
    }
}

} // namespace

void run_module_request(const module_request& request, module_outcome& outcome) {
    // The fault and the plain figures are cleared first, so a run that fails early leaves no
    // numbers from a previous use of `outcome`.
    outcome.fault = module_fault{module_fault_kind::none, std::string()};
    outcome.frames_read = 0;
    outcome.frames_analysed = 0;
    outcome.bands_listed = 0;
    outcome.delay_samples = 0;
    outcome.delay_confidence = 0.0f;
    run_check check{};
    // Started before any work, because both the skipping of a delay and the frame loop ask this
    // check whether to go on.
    start_run_check(check, request.keep_going, request.keep_going_context);
    // Every input is closed and the measurement's threads are joined by now.
    measure_request(request, check, outcome);
    end_run_check(check);
    if (check.stopped) {
        // Whatever the stop left behind, a read that gave up, say, is not the run's fault.
        outcome.fault = module_fault{module_fault_kind::stopped, std::string()};
    }
}
