#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/appended_outputs.h"
#include "app/coarse_bands.h"
#include "app/command_line.h"
#include "app/console_plan.h"
#include "app/frame_output_stream.h"
#include "app/help_text.h"
#include "app/length_note.h"
#include "app/pair_runs.h"
#include "app/process_start.h"
#include "app/run_setup.h"
#include "app/subcommand.h"
#include "app/thread_count.h"
#include "app/usage.h"
#include "lorvenk/lorvenk.h"
#include "outputs/delay_note.h"
#include "outputs/frame_outputs.h"
#include "outputs/gain_picture.h"
#include "outputs/replaced_file.h"
#include "outputs/run_record.h"
#include "outputs/wide_range_block.h"
#include "readers/sample_reader.h"
#include "readers/signal_reader.h"
#include "run/run.h"

using namespace lorvenk::app;
using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace {

// Everything the console holds goes out before a file is written, so that an output which is
// the console's own file gets its bytes after the console text that came before them.
void flush_console(std::FILE* console) {
    if (console != nullptr) {
        std::fflush(console);
    }
}

// The per-frame outputs of a run and the run's outcome: too large for the stack, owned by
// main.
struct run_state {
    std::FILE* console; // nullptr for a quiet run
    run_setup* setup;
    frame_trace trace;                   // -p: trace.file is open while the frames are read
    std::unique_ptr<gain_series> series; // -g: its buckets, written before they are read
    frame_outputs outputs;
    replaced_file trace_file;
    replaced_file picture_file;
    run_outcome outcome;

    ~run_state() {
        if (trace.file != nullptr) { // a fault ended the run before the trace was finished
            finish_frame_trace(trace);
        }
    }
};

// Tells the delay once it is known and starts the per-frame outputs asked for, before the
// first frame is read.
run_fault start_frame_outputs(void* context, const run_start& start) {
    run_state& state = *static_cast<run_state*>(context);
    run_setup& setup = *state.setup;
    if (start.delay_given && state.console != nullptr) {
        const delay_note delay{true,
                               start.delay_samples,
                               setup.options.fs,
                               start.delay_estimated,
                               start.delay_confidence,
                               start.delay_drift_ppm,
                               start.delay_drift_samples};
        std::fprintf(state.console, "%s\n", format_delay_line(delay).c_str());
        if (delay_drifts(delay)) {
            std::fprintf(state.console, "%s\n", format_drift("Drift: ", delay).c_str());
        }
    }
    if (setup.trace_path != nullptr) {
        bool borrowed = false;
        std::FILE* file = open_trace_stream(setup.trace_out, setup.trace_path, state.trace_file,
                                            state.console, borrowed);
        if (file == nullptr) {
            return fault_of(fault::open_trace, setup.trace_path);
        }
        state.outputs.trace = &state.trace;
        flush_console(state.console);
        if (!start_frame_trace(state.trace, file, start.bands_reached, borrowed)) {
            return fault_of(fault::write_trace, setup.trace_path);
        }
    }
    if (setup.picture_path != nullptr) {
        state.series = std::make_unique_for_overwrite<gain_series>();
        start_gain_series(*state.series, start.bands_reached);
        state.outputs.series = state.series.get();
    }
    return NO_FAULT;
}

// A band list of the command line that the measurement accepted, yet with bands too narrow
// to trust, is warned of once the measurement is set up.
void warn_of_coarse_table(void* context) {
    const run_state& state = *static_cast<const run_state*>(context);
    const run_setup& setup = *state.setup;
    if (setup.options.custom_bands && state.console != nullptr) {
        flush_console(state.console);
        warn_of_coarse_bands(stderr, setup.options.fs, setup.options.bands,
                             setup.options.wide_range, setup.options.wide_resolution_hz);
    }
}

run_input input_of(const owned_file& file, const char* path) {
    return run_input{path, file.get(), nullptr, 0, sample_type::int16};
}

// The run the command line asks for.
run_files files_of(const run_setup& setup) {
    return run_files{setup.reference_path, setup.processed_path,
                     setup.flags != nullptr ? setup.flags_path : nullptr};
}

run_request request_of(run_setup& setup, int threads, run_state& state) {
    run_request request = request_with_options(setup, threads);
    request.reference = input_of(setup.reference, setup.reference_path);
    request.processed = input_of(setup.processed, setup.processed_path);
    request.with_flags = setup.flags != nullptr;
    if (request.with_flags) {
        request.flags = input_of(setup.flags, setup.flags_path);
    }
    request.progress = state.console;
    // Without -p and -g the loop tells nobody.
    if (setup.trace_path != nullptr || setup.picture_path != nullptr) {
        request.frame_sink = note_frame_in_outputs;
        request.frame_sink_context = &state.outputs;
    }
    request.after_setup = warn_of_coarse_table;
    request.before_frames = start_frame_outputs;
    request.hook_context = &state;
    return request;
}

// Closes the trace and writes the picture; both before the results entry, so a run whose
// outputs failed appends nothing.
run_fault finish_frame_outputs(run_setup& setup, run_state& state, const measured_bands& bands,
                               const delay_note& delay) {
    if (state.outputs.trace != nullptr && !finish_frame_trace(state.trace)) {
        return fault_of(fault::write_trace, setup.trace_path);
    }
    if (state.outputs.series != nullptr) {
        const std::string svg =
            format_gain_picture(record_of(setup, files_of(setup), delay), *state.series, bands);
        std::FILE* file = open_picture_stream(setup.picture_out, setup.picture_path,
                                              state.picture_file, state.console);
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

// The trace and picture take the place of the earlier ones only now that the run has
// completed.
run_fault replace_frame_outputs(void* context) {
    run_state& state = *static_cast<run_state*>(context);
    const run_setup& setup = *state.setup;
    if (!commit_replacement(state.trace_file)) {
        return fault_of(fault::write_trace, setup.trace_path);
    }
    if (!commit_replacement(state.picture_file)) {
        return fault_of(fault::write_picture, setup.picture_path);
    }
    return NO_FAULT;
}

// Runs the measurement the command line asks for and writes every output, from a command
// line that has been accepted.
run_fault measure_and_write(run_setup& setup, int threads, run_state& state) {
    run_fault f = check_csv_columns(setup);
    if (f.kind != fault::none) {
        return f;
    }
    state.setup = &setup;
    const run_request request = request_of(setup, threads, state);
    run_measurement(request, state.outcome);
    if (state.outcome.fault.kind != fault::none) {
        return state.outcome.fault;
    }
    const measured_bands& bands = state.outcome.bands;
    const run_outcome& outcome = state.outcome;
    const delay_note delay{outcome.delay_given,        outcome.delay_samples,
                           setup.options.fs,           outcome.delay_estimated,
                           outcome.delay_confidence,   outcome.delay_drift_ppm,
                           outcome.delay_drift_samples};
    const appended_texts texts =
        format_appended(setup, files_of(setup), setup.argc, setup.argv, bands, delay);
    f = finish_frame_outputs(setup, state, bands, delay);
    if (f.kind == fault::none) {
        // The trace and picture are renamed over their targets while the set can still be
        // taken back: every output of the run is changed, or none is.
        f = append_texts(setup, state.console, texts, true, replace_frame_outputs, &state);
        close_appended_outputs(setup, f);
    }
    if (f.kind == fault::none && state.console != nullptr) {
        // The frame counter's line ends first; the wide-range figures, with -w, follow it.
        std::fputs("\n", state.console);
        if (bands.lengths_differ) {
            flush_console(state.console);
            std::fputs(different_lengths_note(bands, setup.options.fs).c_str(), stderr);
            std::fflush(stderr);
        }
        std::fputs(format_wide_range_block(bands).c_str(), state.console);
        std::fputs(" Done.\n\n", state.console);
    }
    return f;
}

// --threads, else LORVENK_THREADS (unset or empty: not given), else 0: the CPUs this process
// may use, at most LORVENK_DEFAULT_THREAD_LIMIT. A bad value in the environment is refused
// as on the command line.
run_fault threads_to_use(const run_setup& setup, int& threads) {
    threads = setup.options.threads;
    const char* from_environment = std::getenv("LORVENK_THREADS");
    if (threads != 0 || from_environment == nullptr || from_environment[0] == '\0') {
        return NO_FAULT;
    }
    return read_thread_count(from_environment, threads) ? NO_FAULT : fault_of(fault::bad_threads);
}

// Reads the command line and, once it is accepted, measures and writes. An allocation that
// fails throws out of here, past the owners that close the files the command line opened;
// `state`, which owns the per-frame outputs, is left to the caller.
run_fault run_command_line(const command_line& line, const console_plan& console,
                           std::unique_ptr<run_state>& state) {
    state = std::make_unique<run_state>();
    state->console = console.text;
    run_setup setup;
    run_fault end = parse_command_line(line, setup, console.text);
    if (end.kind == fault::same_file && setup.clashing_pair != nullptr) {
        flush_console(console.text);
        print_pair_name(console.faults, setup.pairs_path, *setup.clashing_pair);
    }
    int threads = 0;
    if (end.kind == fault::none) {
        end = threads_to_use(setup, threads);
    }
    if (end.kind == fault::none && setup.pairs_path != nullptr) {
        // Without -q, a terminal sees the pairs done counted on standard error.
        const bool progress = console.text != nullptr && isatty(STDERR_FILENO) != 0;
        return measure_pairs(setup, threads, pairs_console{console.text, console.faults, progress});
    }
    if (end.kind == fault::none) {
        end = measure_and_write(setup, threads, *state);
    }
    return end;
}

} // namespace

int main(int argc, char** argv) {
    open_closed_standard_descriptors();
    ignore_write_signals();
    map_large_allocations_alone();
    if (argc >= 2 && is_subcommand(argv[1])) {
        return run_subcommand(argc, argv);
    }
    // A command line of more options than it holds without allocating, read with no memory
    // left: nothing is opened or printed yet, and the message goes where the console goes
    // by default.
    std::optional<command_line> read;
    try {
        read.emplace(read_command_line(argc, argv));
    } catch (const std::bad_alloc&) {
        return report_fault(fault_of(fault::out_of_memory), stdout);
    }
    const command_line& line = *read;
    if (line.first != nullptr && line.first->id == option_id::version) {
        write_version(stdout);
        return EXIT_COMPLETE;
    }
    const console_plan console = plan_console(line);
    if (console.text == stderr) {
        // Buffered as standard output would be, so that the frame counter costs no write of
        // its own per frame.
        static char buffer[BUFSIZ];
        std::setvbuf(stderr, buffer, isatty(STDERR_FILENO) ? _IOLBF : _IOFBF, sizeof buffer);
    }
    if (console.text != nullptr) {
        write_banner(console.text);
    }

    std::unique_ptr<run_state> state;
    run_fault end = NO_FAULT;
    try {
        end = run_command_line(line, console, state);
    } catch (const std::bad_alloc&) {
        // Every file of the run is closed by now, and nothing was appended: the appends
        // allocate nothing.
        end = fault_of(fault::out_of_memory);
    }
    discard_replacements();
    flush_console(console.text);
    const int status = report_fault(end, console.faults);
    if (end.kind == fault::help) {
        write_further_options(console.faults);
    }
    return status;
}
