#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <unistd.h>

#include "app/coarse_bands.h"
#include "app/command_line.h"
#include "app/console_plan.h"
#include "app/frame_output_stream.h"
#include "app/help_text.h"
#include "app/process_start.h"
#include "app/replaced_file.h"
#include "app/run_setup.h"
#include "app/subcommand.h"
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
#include "report/output_set.h"
#include "report/results_entry.h"
#include "report/wide_range_block.h"
#include "report/run_record.h"
#include "run/run.h"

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
    std::FILE* console;  // nullptr for a quiet run
    run_setup* setup;
    frame_trace trace;  // -p: trace.file is open while the frames are read
    gain_series series;
    frame_outputs outputs;
    replaced_file trace_file;
    replaced_file picture_file;
    run_outcome outcome;

    ~run_state() {
        if (trace.file != nullptr) {  // a fault ended the run before the trace was finished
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
        const delay_note delay{true, start.delay_samples, setup.fs, start.delay_estimated,
                               start.delay_confidence};
        std::fprintf(state.console, "%s\n", format_delay_line(delay).c_str());
    }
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
        if (!start_frame_trace(state.trace, file, start.bands_reached, borrowed)) {
            return fault_of(fault::write_trace, setup.trace_path);
        }
    }
    if (setup.picture_path != nullptr) {
        start_gain_series(state.series, start.bands_reached);
        state.outputs.series = &state.series;
    }
    return NO_FAULT;
}

// A band list of the command line that the measurement accepted, yet with bands too narrow
// to trust, is warned of once the measurement is set up.
void warn_of_coarse_table(void* context) {
    const run_state& state = *static_cast<const run_state*>(context);
    const run_setup& setup = *state.setup;
    if (setup.custom_bands && state.console != nullptr) {
        flush_console(state.console);
        warn_of_coarse_bands(stderr, setup.fs, setup.bands);
    }
}

run_input input_of(const owned_file& file, const char* path) {
    return run_input{path, file.get(), nullptr, 0, sample_type::int16};
}

// The run the command line asks for.
run_request request_of(run_setup& setup, int threads, run_state& state) {
    run_request request{};
    request.reference = input_of(setup.reference, setup.reference_path);
    request.processed = input_of(setup.processed, setup.processed_path);
    request.with_flags = setup.flags != nullptr;
    if (request.with_flags) {
        request.flags = input_of(setup.flags, setup.flags_path);
    }
    request.fs = setup.fs;
    if (setup.custom_bands) {
        request.band_count = setup.bands.count;
        for (int b = 0; b < setup.bands.count; ++b) {
            request.band_edges[b] = setup.bands.edges[b];
        }
    }
    request.channel = setup.channel;
    request.delay = setup.delay;
    request.threads = threads;
    request.wide_range = setup.wide_range;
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

// What the records and the picture name of the run besides its figures.
run_record record_of(const run_setup& setup, const delay_note& delay) {
    return run_record{setup.reference_path, setup.processed_path,
                      setup.flags != nullptr ? setup.flags_path : nullptr, setup.fs,
                      setup.channel, delay.given, delay.samples,
                      setup.preset != band_preset::none ? band_preset_name(setup.preset)
                                                        : nullptr,
                      delay.estimated, delay.confidence, setup.tags.data(),
                      static_cast<int>(setup.tags.size())};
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

// What a run appends, formatted before any file is changed.
struct appended_texts {
    std::string entry;
    std::string csv_rows;
    std::string json_line;
};

appended_texts format_appended(const run_setup& setup, const measured_bands& bands,
                               const delay_note& delay) {
    const run_record run = record_of(setup, delay);
    appended_texts texts;
    texts.entry = format_results_entry(setup.argc, setup.argv, setup.flags != nullptr, bands, delay,
                                       run.tags, run.tag_count);
    if (setup.csv != nullptr) {
        texts.csv_rows = format_csv_rows(run, bands);
    }
    if (setup.json != nullptr) {
        texts.json_line = format_json_line(run, bands);
    }
    return texts;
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

// The fault of an output of the set whose lock, header or write failed; `write_fault` is
// that output's own.
run_fault set_fault(set_status status, const char* path, fault write_fault) {
    switch (status) {
    case set_status::done:
        return NO_FAULT;
    case set_status::locked_elsewhere:
        return fault_of(fault::results_locked, path);
    case set_status::other_header:
        return fault_of(fault::csv_columns, path);
    case set_status::write_failed:
        return fault_of(write_fault, path);
    }
    return NO_FAULT;
}

// A CSV file that starts with another header is refused before the signals are read; the
// append checks it again under its lock.
run_fault check_csv_columns(const run_setup& setup) {
    if (setup.csv == nullptr || setup.csv_out.via_console) {
        return NO_FAULT;
    }
    return set_fault(check_header_now(fileno(setup.csv.get()), csv_header(), setup.lock_timeout_s),
                     setup.csv_path, fault::write_csv);
}

// Appends the entry and the records as one set under all their locks, and renames the trace
// and picture over their targets while the set can still be taken back: every output of the
// run is changed, or none is (bytes sent into a pipe or terminal aside).
run_fault append_outputs(run_setup& setup, run_state& state, const appended_texts& texts) {
    output_set set{};
    const char* paths[MAX_APPENDED];
    fault write_faults[MAX_APPENDED];
    std::FILE* streams[MAX_APPENDED];
    auto add = [&](owned_file& stream, const std::string& text, const std::string* header,
                   const output_slot& slot, const char* path, fault write_fault) {
        if (stream != nullptr) {
            paths[set.count] = path;
            write_faults[set.count] = write_fault;
            streams[set.count] = stream.release();
            // The console's own file holds its text before any row: its header is not asked for.
            add_appended_output(set, fileno(streams[set.count]), &text, header, !slot.via_console);
        }
    };
    add(setup.results, texts.entry, nullptr, setup.results_out, setup.results_path,
        fault::write_results);
    add(setup.csv, texts.csv_rows, &csv_header(), setup.csv_out, setup.csv_path,
        fault::write_csv);
    add(setup.json, texts.json_line, nullptr, setup.json_out, setup.json_path, fault::write_json);

    flush_console(state.console);
    set_result done = lock_output_set(set, setup.lock_timeout_s);
    if (done.status == set_status::done) {
        done = append_output_set(set);
    }
    run_fault f = NO_FAULT;
    if (done.status == set_status::done) {
        f = replace_frame_outputs(setup, state);
        if (f.kind != fault::none) {
            take_back_output_set(set);
        }
    } else {
        f = set_fault(done.status, paths[done.index], write_faults[done.index]);
    }
    release_output_set(set);
    for (int i = 0; i < set.count; ++i) {
        if (std::fclose(streams[i]) != 0 && f.kind == fault::none) {
            f = fault_of(write_faults[i], paths[i]);
        }
    }
    return f;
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
    const delay_note delay{state.outcome.delay_given, state.outcome.delay_samples, setup.fs,
                           state.outcome.delay_estimated, state.outcome.delay_confidence};
    const appended_texts texts = format_appended(setup, bands, delay);
    f = finish_frame_outputs(setup, state, bands, delay);
    if (f.kind == fault::none) {
        f = append_outputs(setup, state, texts);
    }
    if (f.kind == fault::none && state.console != nullptr) {
        // The frame counter's line ends first; the wide-range figures, with -w, follow it.
        std::fputs("\n", state.console);
        std::fputs(format_wide_range_block(bands).c_str(), state.console);
        std::fputs(" Done.\n\n", state.console);
    }
    return f;
}

// --threads, else LORVENK_THREADS (unset or empty: not given), else 0: the CPUs this process
// may use, at most LORVENK_DEFAULT_THREAD_LIMIT. A bad value in the environment is refused
// as on the command line.
run_fault threads_to_use(const run_setup& setup, int& threads) {
    threads = setup.threads;
    const char* from_environment = std::getenv("LORVENK_THREADS");
    if (threads != 0 || from_environment == nullptr || from_environment[0] == '\0') {
        return NO_FAULT;
    }
    return read_thread_count(from_environment, threads) ? NO_FAULT : fault_of(fault::bad_threads);
}

// Reads the command line and, once it is accepted, measures and writes. An allocation that
// fails throws out of here, past the owners that close the files the command line opened;
// `state`, which owns the per-frame outputs, is left to the caller.
run_fault run_command_line(const command_line& line, std::FILE* console,
                           std::unique_ptr<run_state>& state) {
    state = std::make_unique<run_state>();
    state->console = console;
    run_setup setup;
    run_fault end = parse_command_line(line, setup, console);
    int threads = 0;
    if (end.kind == fault::none) {
        end = threads_to_use(setup, threads);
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
    if (line.first != nullptr && line.first->letter == VERSION_LETTER) {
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
        end = run_command_line(line, console.text, state);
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
