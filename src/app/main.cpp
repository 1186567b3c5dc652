#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "app/command_line.h"
#include "app/console_plan.h"
#include "app/delay_alignment.h"
#include "app/frame_output_stream.h"
#include "app/help_text.h"
#include "app/process_start.h"
#include "app/replaced_file.h"
#include "app/run_fault.h"
#include "app/run_setup.h"
#include "app/signal_loop.h"
#include "app/thread_count.h"
#include "app/usage.h"
#include "lorvenk/lorvenk.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"
#include "report/csv_record.h"
#include "report/delay_note.h"
#include "report/frame_outputs.h"
#include "report/gain_picture.h"
#include "report/json_record.h"
#include "report/locked_append.h"
#include "report/measured_bands.h"
#include "report/results_entry.h"
#include "report/run_record.h"

namespace {

// Everything the console holds goes out before a file is written, so that an output which is
// the console's own file gets its bytes after the console text that came before them.
void flush_console(std::FILE* console) {
    if (console != nullptr) {
        std::fflush(console);
    }
}

struct measurement_closer {
    void operator()(lorvenk_measurement* m) const { lorvenk_destroy(m); }
};
using owned_measurement = std::unique_ptr<lorvenk_measurement, measurement_closer>;

// The readers and the per-frame outputs of a run: too large for the stack, owned by main.
struct run_state {
    std::FILE* console;  // nullptr for a quiet run
    signal_reader reference_reader;
    signal_reader processed_reader;
    sample_reader flag_reader;
    audio_open_result reference_opened;  // what a refusal of the file names
    audio_open_result processed_opened;
    read_ahead ahead;  // -d auto: the start of both signals, handed out again
    frame_trace trace;  // -p: trace.file is open while the frames are read
    gain_series series;
    frame_outputs outputs;
    replaced_file trace_file;
    replaced_file picture_file;

    ~run_state() {
        if (trace.file != nullptr) {  // a fault ended the run before the trace was finished
            finish_frame_trace(trace);
        }
        close_signal_reader(reference_reader);
        close_signal_reader(processed_reader);
    }
};

run_fault band_table_fault(const lorvenk_fault& f) {
    run_fault out = NO_FAULT;
    out.lower_hz = f.lower_hz;
    out.upper_hz = f.upper_hz;
    switch (f.error) {
    case LORVENK_OK:
        return out;
    case LORVENK_ERROR_BAD_ORDER:
        out.kind = fault::bad_band_order;
        return out;
    case LORVENK_ERROR_LOW_RESOLUTION:
        out.kind = fault::low_resolution;
        return out;
    case LORVENK_ERROR_EMPTY_BAND:
        out.kind = fault::empty_band;
        return out;
    case LORVENK_ERROR_NO_BANDS:
        out.kind = fault::no_bands;
        return out;
    default:
        // The command line has checked the rate and the list: no memory, as a rule.
        return fault_of(fault::cannot_measure, lorvenk_error_message(f.error));
    }
}

run_fault loop_fault(loop_status status, const run_setup& setup) {
    switch (status) {
    case loop_status::complete:
        return NO_FAULT;
    case loop_status::missing_flag:
        return fault_of(fault::missing_flag);
    case loop_status::reference_read_error:
        return fault_of(fault::read_reference, setup.reference_path);
    case loop_status::processed_read_error:
        return fault_of(fault::read_processed, setup.processed_path);
    case loop_status::flag_read_error:
        return fault_of(fault::read_flags, setup.flags_path);
    }
    return NO_FAULT;
}

// Opens a signal file as raw samples or, by its signature, as an audio file, and refuses one
// that cannot be measured as it is. A raw file's first block is read here, so that a read
// error shows before the next file is judged.
run_fault open_signal(signal_reader& reader, audio_open_result& opened, std::FILE* file,
                      fault read_error, const char* path, const run_setup& setup) {
    opened = open_signal_reader(reader, file, setup.fs, setup.channel);
    run_fault f = fault_of(fault::none, path);
    f.detail = opened.detail;
    switch (opened.status) {
    case audio_status::ok:
        if (prime_signal_reader(reader) == read_status::error) {
            return fault_of(read_error, path);
        }
        return NO_FAULT;
    case audio_status::unsupported:
        f.kind = fault::unsupported_format;
        return f;
    case audio_status::damaged:
        f.kind = fault::damaged_audio;
        return f;
    case audio_status::choose_channel:
        f.kind = fault::choose_channel;
        f.number = opened.channels;
        return f;
    case audio_status::no_such_channel:
        f.kind = fault::no_such_channel;
        f.number = setup.channel;
        return f;
    case audio_status::rate_mismatch:
        f.kind = fault::file_rate_mismatch;
        f.file_rate = static_cast<unsigned>(opened.rate);
        f.fs = setup.fs;
        return f;
    }
    return NO_FAULT;
}

// Primes the flag reader (a read error shows as it would at the first flag) and refuses a
// WAV file: its header would be taken for flags.
run_fault check_flag_file(sample_reader& reader, const run_setup& setup) {
    if (prime_sample_reader(reader) == read_status::error) {
        return fault_of(fault::read_flags, setup.flags_path);
    }
    const unsigned char* head = reader.block + reader.pos;
    if (reader.len - reader.pos >= 12 && std::memcmp(head, "RIFF", 4) == 0 &&
        std::memcmp(head + 8, "WAVE", 4) == 0) {
        return fault_of(fault::flags_are_wav, setup.flags_path);
    }
    return NO_FAULT;
}

// Starts the per-frame outputs asked for; without -p and -g the loop tells nobody.
run_fault start_frame_outputs(run_setup& setup, run_state& state, lorvenk_measurement* m,
                              signal_sources& sources) {
    const int reached = lorvenk_bands_reached(m);
    if (setup.trace_path != nullptr) {
        bool borrowed = false;
        std::FILE* file =
            open_trace_stream(setup.trace_out, setup.trace_path, state.trace_file, state.console,
                              borrowed);
        if (file == nullptr) {
            return fault_of(fault::open_trace, setup.trace_path);
        }
        state.outputs.trace = &state.trace;
        flush_console(state.console);
        if (!start_frame_trace(state.trace, file, reached, borrowed)) {
            return fault_of(fault::write_trace, setup.trace_path);
        }
    }
    if (setup.picture_path != nullptr) {
        start_gain_series(state.series, reached);
        state.outputs.series = &state.series;
    }
    if (state.outputs.trace != nullptr || state.outputs.series != nullptr) {
        sources.on_frame = note_frame_in_outputs;
        sources.on_frame_context = &state.outputs;
    }
    return NO_FAULT;
}

// What the records and the picture name of the run besides its figures.
run_record record_of(const run_setup& setup, const delay_note& delay) {
    return run_record{setup.reference_path, setup.processed_path,
                      setup.flags != nullptr ? setup.flags_path : nullptr, setup.fs,
                      setup.channel, delay.given, delay.samples, delay.estimated,
                      delay.confidence};
}

// Closes the trace and writes the picture; both before the results entry, so a run whose
// outputs failed appends nothing.
run_fault finish_frame_outputs(run_setup& setup, run_state& state, const measured_bands& bands,
                               const delay_note& delay) {
    if (state.outputs.trace != nullptr && !finish_frame_trace(state.trace)) {
        return fault_of(fault::write_trace, setup.trace_path);
    }
    if (state.outputs.series != nullptr) {
        const std::string svg = format_gain_picture(record_of(setup, delay), state.series, bands);
        std::FILE* file =
            open_picture_stream(setup.picture_out, setup.picture_path, state.picture_file,
                                state.console);
        if (file == nullptr) {
            return fault_of(fault::open_picture, setup.picture_path);
        }
        flush_console(state.console);
        if (!write_picture_and_close(file, svg)) {
            return fault_of(fault::write_picture, setup.picture_path);
        }
    }
    return NO_FAULT;
}

// Appends the records asked for, after the text entry. A record that cannot be written
// fails the run, and no later record is written.
run_fault append_records(run_setup& setup, const measured_bands& bands, const delay_note& delay,
                         std::FILE* console) {
    const run_record run = record_of(setup, delay);
    if (setup.csv != nullptr) {
        flush_console(console);
        if (!append_locked_and_close(setup.csv.release(), csv_header(run),
                                     format_csv_rows(run, bands))) {
            return fault_of(fault::write_csv, setup.csv_path);
        }
    }
    if (setup.json != nullptr) {
        flush_console(console);
        if (!append_locked_and_close(setup.json.release(), std::string(),
                                     format_json_line(run, bands))) {
            return fault_of(fault::write_json, setup.json_path);
        }
    }
    return NO_FAULT;
}

// The trace and picture take the place of the earlier ones only now that the run has
// completed.
run_fault replace_frame_outputs(const run_setup& setup, run_state& state) {
    if (!commit_replacement(state.trace_file)) {
        return fault_of(fault::write_trace, setup.trace_path);
    }
    if (!commit_replacement(state.picture_file)) {
        return fault_of(fault::write_picture, setup.picture_path);
    }
    return NO_FAULT;
}

// Sets up the readers, feeds the signals through a measurement and writes every output,
// from a command line that has been accepted.
run_fault measure_and_write(int argc, const char* const* argv, run_setup& setup, int threads,
                            run_state& state) {
    lorvenk_measurement* created = nullptr;
    lorvenk_fault setup_fault{};
    lorvenk_create(setup.fs, setup.custom_bands ? setup.bands.edges : nullptr,
                   setup.custom_bands ? setup.bands.count : 0, setup.flags != nullptr, &created,
                   &setup_fault);
    const owned_measurement m(created);
    if (m == nullptr) {
        return band_table_fault(setup_fault);
    }
    lorvenk_set_threads(m.get(), threads);

    run_fault f = open_signal(state.reference_reader, state.reference_opened,
                              setup.reference.get(), fault::read_reference, setup.reference_path,
                              setup);
    if (f.kind == fault::none) {
        f = open_signal(state.processed_reader, state.processed_opened, setup.processed.get(),
                        fault::read_processed, setup.processed_path, setup);
    }
    signal_sources sources{&state.reference_reader, &state.processed_reader, nullptr,
                           state.console, nullptr, nullptr};
    if (f.kind == fault::none && setup.flags != nullptr) {
        open_sample_reader(state.flag_reader, setup.flags.get());
        f = check_flag_file(state.flag_reader, setup);
        sources.flags = &state.flag_reader;
    }
    delay_note delay{setup.delay.mode != delay_mode::none, 0, setup.fs};
    if (f.kind == fault::none && delay.given) {
        f = align_signals(setup, state.reference_reader, state.processed_reader, state.ahead,
                          delay.samples, delay.confidence);
        delay.estimated = setup.delay.mode == delay_mode::estimate;
        if (f.kind == fault::none && state.console != nullptr) {
            std::fprintf(state.console, "%s\n", format_delay_line(delay).c_str());
        }
    }
    if (f.kind == fault::none) {
        f = start_frame_outputs(setup, state, m.get(), sources);
    }
    if (f.kind == fault::none) {
        f = loop_fault(feed_signals(m.get(), sources), setup);
    }
    if (f.kind != fault::none) {
        return f;
    }
    const measured_bands bands = read_measured_bands(m.get());
    f = finish_frame_outputs(setup, state, bands, delay);
    if (f.kind != fault::none) {
        return f;
    }

    const std::string entry =
        format_results_entry(argc, argv, setup.flags != nullptr, bands, delay);
    flush_console(state.console);
    if (!append_and_close(setup.results.release(), entry)) {
        return fault_of(fault::write_results, setup.results_path);
    }
    f = append_records(setup, bands, delay, state.console);
    if (f.kind == fault::none) {
        f = replace_frame_outputs(setup, state);
    }
    if (f.kind == fault::none && state.console != nullptr) {
        std::fputs("\n Done.\n\n", state.console);
    }
    return f;
}

// --threads, else LORVENK_THREADS (unset or empty: not given), else 0: the CPUs this process
// may use, at most 8. A bad value in the environment is refused as on the command line.
run_fault threads_to_use(const run_setup& setup, int& threads) {
    threads = setup.threads;
    const char* from_environment = std::getenv("LORVENK_THREADS");
    if (threads != 0 || from_environment == nullptr || from_environment[0] == '\0') {
        return NO_FAULT;
    }
    return read_thread_count(from_environment, threads) ? NO_FAULT : fault_of(fault::bad_threads);
}

} // namespace

int main(int argc, char** argv) {
    open_closed_standard_descriptors();
    ignore_write_signals();
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        write_version(stdout);
        return EXIT_COMPLETE;
    }
    const console_plan console = plan_console(argc, argv);
    if (console.text == stderr) {
        // Buffered as standard output would be, so that the frame counter costs no write of
        // its own per frame.
        static char buffer[BUFSIZ];
        std::setvbuf(stderr, buffer, isatty(STDERR_FILENO) ? _IOLBF : _IOFBF, sizeof buffer);
    }
    if (console.text != nullptr) {
        write_banner(console.text);
    }

    const auto state = std::make_unique<run_state>();
    state->console = console.text;
    run_setup setup;
    run_fault end = parse_command_line(argc, argv, setup, console.text);
    int threads = 0;
    if (end.kind == fault::none) {
        end = threads_to_use(setup, threads);
    }
    if (end.kind == fault::none) {
        end = measure_and_write(argc, argv, setup, threads, *state);
    }
    discard_replacements();
    flush_console(console.text);
    const int status = report_fault(end, console.faults);
    if (end.kind == fault::help) {
        write_further_options(console.faults);
    }
    return status;
}
