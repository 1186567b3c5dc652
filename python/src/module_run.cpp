#include "module_run.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <new>

#include "readers/wav_header.h"
#include "input_reader.h"
#include "report/frame_level.h"
#include "tool_messages.h"

namespace {

// Frame pairs gathered before each feed: few calls into the library, little memory.
constexpr std::size_t BATCH_FRAMES = 32;
constexpr std::size_t MAX_FRAME_LEN = 960;

void set_fault(module_outcome& outcome, module_fault_kind kind, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

void set_fault(module_outcome& outcome, module_fault_kind kind, const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int len = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string& text = outcome.fault.message;
    text.assign(len > 0 ? static_cast<std::size_t>(len) : 0, '\0');
    if (len > 0) {
        std::vsnprintf(text.data(), text.size() + 1, format, again);
    }
    va_end(again);
    outcome.fault.kind = kind;
    while (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
}

void set_setup_fault(module_outcome& outcome, const lorvenk_fault& fault) {
    const auto lower = static_cast<double>(fault.lower_hz);
    const auto upper = static_cast<double>(fault.upper_hz);
    const module_fault_kind arg = module_fault_kind::argument;
    switch (fault.error) {
    case LORVENK_ERROR_BAD_RATE:
        set_fault(outcome, arg, "%s", BAD_RATE_TEXT);
        return;
    case LORVENK_ERROR_BAD_BAND_COUNT:
    case LORVENK_ERROR_BAD_BAND_EDGE:
        set_fault(outcome, arg, "%s", BAD_BANDS_TEXT);
        return;
    case LORVENK_ERROR_BAD_ORDER:
        set_fault(outcome, arg, BAD_ORDER_TEXT, lower, upper);
        return;
    case LORVENK_ERROR_NO_BANDS:
        set_fault(outcome, arg, "%s", NO_BANDS_TEXT);
        return;
    case LORVENK_ERROR_LOW_RESOLUTION:
        set_fault(outcome, arg, "%s", LOW_RESOLUTION_TEXT);
        return;
    case LORVENK_ERROR_EMPTY_BAND:
        set_fault(outcome, arg, EMPTY_BAND_TEXT, lower, upper);
        return;
    case LORVENK_ERROR_OUT_OF_MEMORY:
        set_fault(outcome, module_fault_kind::memory, "%s", lorvenk_error_message(fault.error));
        return;
    default:
        set_fault(outcome, arg, "%s", lorvenk_error_message(fault.error));
        return;
    }
}

// Primes a file input and moves it past a WAV header, as the tool does before its first
// frame. Arrays hold samples only.
bool skip_header(input_reader& in, const char* path, float fs, const char* read_error_text,
                 module_outcome& outcome) {
    if (!is_file_input(in)) {
        return true;
    }
    if (prime_sample_reader(*in.reader) == read_status::error) {
        set_fault(outcome, module_fault_kind::file, read_error_text, path);
        return false;
    }
    const wav_header header = read_wav_header(*in.reader, fs);
    switch (header.status) {
    case wav_status::raw:
    case wav_status::wav:
        return true;
    case wav_status::unsupported:
        set_fault(outcome, module_fault_kind::file, UNSUPPORTED_WAV_TEXT, path);
        return false;
    case wav_status::rate_mismatch:
        set_fault(outcome, module_fault_kind::file, WAV_RATE_TEXT, path,
                  static_cast<unsigned>(header.rate), static_cast<double>(fs));
        return false;
    case wav_status::damaged:
        set_fault(outcome, module_fault_kind::file, DAMAGED_WAV_TEXT, path);
        return false;
    }
    return true;
}

struct measurement_deleter {
    void operator()(lorvenk_measurement* m) const { lorvenk_destroy(m); }
};

struct trace_collector {
    module_trace* trace;
    bool out_of_memory;
};

// Called from inside the library: nothing may be thrown through it.
void collect_frame(void* context, const lorvenk_frame* frame) {
    auto& collector = *static_cast<trace_collector*>(context);
    if (collector.out_of_memory) {
        return;
    }
    module_trace& t = *collector.trace;
    const double missing = std::numeric_limits<double>::quiet_NaN();
    try {
        t.active.push_back(frame->active != 0 ? 1 : 0);
        for (int b = 0; b < t.bands; ++b) {
            if (frame->active != 0 && b < frame->bands) {
                const double ref_db = frame_level_db(frame->ref_means[b]);
                const double proc_db = frame_level_db(frame->proc_means[b]);
                t.ref_db.push_back(ref_db);
                t.proc_db.push_back(proc_db);
                t.gain_db.push_back(proc_db - ref_db);
            } else {
                t.ref_db.push_back(missing);
                t.proc_db.push_back(missing);
                t.gain_db.push_back(missing);
            }
        }
    } catch (const std::bad_alloc&) {
        collector.out_of_memory = true;
    }
}

struct batch_buffers {
    std::int16_t reference[BATCH_FRAMES * MAX_FRAME_LEN];
    std::int16_t processed[BATCH_FRAMES * MAX_FRAME_LEN];
    std::int16_t flags[BATCH_FRAMES];
};

bool fed(lorvenk_error error, module_outcome& outcome) {
    if (error == LORVENK_OK) {
        return true;
    }
    set_fault(outcome, module_fault_kind::argument, "%s", lorvenk_error_message(error));
    return false;
}

// Reads frame pairs (and their flags) in the tool's order until either signal ends, and
// feeds them to the measurement a batch at a time.
bool measure_frames(const module_request& request, input_reader& reference,
                    input_reader& processed, input_reader* flags, lorvenk_measurement* m,
                    module_outcome& outcome) {
    const auto len = static_cast<std::size_t>(lorvenk_frame_length(m));
    if (len == 0 || len > MAX_FRAME_LEN) {
        set_fault(outcome, module_fault_kind::argument, "%s", BAD_RATE_TEXT);
        return false;
    }
    auto buffers = std::make_unique<batch_buffers>();
    const char* ref_path = request.reference.path.c_str();
    const char* proc_path = request.processed.path.c_str();
    const char* flag_path = request.flags.path.c_str();
    for (bool more = true; more;) {
        std::size_t frames = 0;
        while (frames < BATCH_FRAMES) {
            const read_status ref_got = take_items(reference, buffers->reference + frames * len, len);
            if (ref_got == read_status::error) {
                set_fault(outcome, module_fault_kind::file, REFERENCE_READ_TEXT, ref_path);
                return false;
            }
            if (ref_got == read_status::end) {
                more = false;
                break;
            }
            const read_status proc_got = take_items(processed, buffers->processed + frames * len, len);
            if (proc_got == read_status::error) {
                set_fault(outcome, module_fault_kind::file, PROCESSED_READ_TEXT, proc_path);
                return false;
            }
            if (proc_got == read_status::end) {
                more = false;
                break;
            }
            if (flags != nullptr) {
                const read_status flag_got = take_items(*flags, buffers->flags + frames, 1);
                if (flag_got == read_status::error) {
                    set_fault(outcome, module_fault_kind::file, FLAG_READ_TEXT, flag_path);
                    return false;
                }
                if (flag_got == read_status::end) {
                    set_fault(outcome,
                              is_file_input(*flags) ? module_fault_kind::file
                                                    : module_fault_kind::argument,
                              "%s", MISSING_FLAG_TEXT);
                    return false;
                }
            }
            ++frames;
        }
        if (flags != nullptr && !fed(lorvenk_feed_flags(m, buffers->flags, frames), outcome)) {
            return false;
        }
        if (!fed(lorvenk_feed(m, buffers->reference, buffers->processed, frames * len), outcome)) {
            return false;
        }
    }
    return true;
}

void read_figures(lorvenk_measurement* m, module_outcome& outcome) {
    lorvenk_get_frames(m, &outcome.frames_read, &outcome.frames_analysed);
    outcome.bands_listed = lorvenk_bands_listed(m);
    for (int b = 0; b < outcome.bands_listed; ++b) {
        lorvenk_get_band(m, b, &outcome.bands[b]);
    }
}

} // namespace

void run_module_request(const module_request& request, module_outcome& outcome) {
    outcome.fault = module_fault{module_fault_kind::none, std::string()};
    outcome.frames_read = 0;
    outcome.frames_analysed = 0;
    outcome.bands_listed = 0;
    try {
        // The tool opens its files as it reads their options, -i, -o and -v, then checks the rate.
        input_reader reference{};
        input_reader processed{};
        input_reader flags{};
        if (!open_input(reference, request.reference)) {
            set_fault(outcome, module_fault_kind::file, REFERENCE_OPEN_TEXT,
                      request.reference.path.c_str());
            return;
        }
        if (!open_input(processed, request.processed)) {
            set_fault(outcome, module_fault_kind::file, PROCESSED_OPEN_TEXT,
                      request.processed.path.c_str());
            return;
        }
        if (request.with_flags && !open_input(flags, request.flags)) {
            set_fault(outcome, module_fault_kind::file, FLAG_OPEN_TEXT, request.flags.path.c_str());
            return;
        }

        lorvenk_measurement* created = nullptr;
        lorvenk_fault fault{};
        const lorvenk_error error =
            lorvenk_create(request.fs, request.band_count > 0 ? request.band_edges : nullptr,
                           request.band_count, request.with_flags ? 1 : 0, &created, &fault);
        std::unique_ptr<lorvenk_measurement, measurement_deleter> m(created);
        if (error != LORVENK_OK) {
            fault.error = error;
            set_setup_fault(outcome, fault);
            return;
        }

        if (!skip_header(reference, request.reference.path.c_str(), request.fs,
                         REFERENCE_READ_TEXT, outcome) ||
            !skip_header(processed, request.processed.path.c_str(), request.fs,
                         PROCESSED_READ_TEXT, outcome)) {
            return;
        }
        if (request.with_flags && is_file_input(flags) &&
            prime_sample_reader(*flags.reader) == read_status::error) {
            set_fault(outcome, module_fault_kind::file, FLAG_READ_TEXT, request.flags.path.c_str());
            return;
        }

        trace_collector collector{&outcome.trace, false};
        outcome.trace.bands = lorvenk_bands_reached(m.get());
        if (request.want_trace) {
            lorvenk_set_frame_callback(m.get(), collect_frame, &collector);
        }
        if (!measure_frames(request, reference, processed, request.with_flags ? &flags : nullptr,
                            m.get(), outcome)) {
            return;
        }
        if (collector.out_of_memory) {
            set_fault(outcome, module_fault_kind::memory, "%s", "out of memory");
            return;
        }
        read_figures(m.get(), outcome);
    } catch (const std::bad_alloc&) {
        set_fault(outcome, module_fault_kind::memory, "%s", "out of memory");
    }
}
