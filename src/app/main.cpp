#include <cstdio>
#include <cstdlib>

#include "app/command_line.h"
#include "app/run_setup.h"
#include "app/signal_loop.h"
#include "app/usage.h"
#include "lorvenk/lorvenk.h"
#include "readers/sample_reader.h"
#include "readers/wav_header.h"
#include "report/csv_record.h"
#include "report/frame_outputs.h"
#include "report/gain_picture.h"
#include "report/json_record.h"
#include "report/locked_append.h"
#include "report/measured_bands.h"
#include "report/results_entry.h"
#include "report/run_record.h"

namespace {

[[noreturn]] void fail(const char* message, const char* path) {
    std::printf(message, path);
    std::exit(EXIT_FAILED_RUN);
}

void report_setup_fault(const lorvenk_fault& fault) {
    switch (fault.error) {
    case LORVENK_OK:
        return;
    case LORVENK_ERROR_BAD_ORDER:
        std::printf("Warning: execution ended due to Bad Order of Frequency Bands (%6.1f, %6.1f)!",
                    static_cast<double>(fault.lower_hz), static_cast<double>(fault.upper_hz));
        break;
    case LORVENK_ERROR_NO_BANDS:
        std::printf("Warning: execution terminated because No Frequency Bands Defined!");
        break;
    case LORVENK_ERROR_LOW_RESOLUTION:
        std::printf(
            "Warning!!: execuation terminated because of Unsufficient Frequency Resolution\n");
        break;
    case LORVENK_ERROR_EMPTY_BAND:
        std::printf("Warning: execution ended due to Empty Frequency Band (%6.1f, %6.1f)!",
                    static_cast<double>(fault.lower_hz), static_cast<double>(fault.upper_hz));
        break;
    default:
        std::printf("%s !!\n", lorvenk_error_message(fault.error));
        break;
    }
    std::exit(EXIT_FAILED_RUN);
}

void report_loop_fault(loop_status status, const run_setup& setup) {
    switch (status) {
    case loop_status::complete:
        return;
    case loop_status::missing_flag:
        std::printf("Warning: execution terminated caused by missing data in the VAD file:\n");
        std::printf("         the VAD file must have the same length as the # of Frames!\n");
        std::exit(EXIT_FAILED_RUN);
    case loop_status::reference_read_error:
        fail("Error reading reference input file: %s !!\n", setup.reference_path);
    case loop_status::processed_read_error:
        fail("Error reading evaluated input file: %s !!\n", setup.processed_path);
    case loop_status::flag_read_error:
        fail("Error reading VAD input file: %s !!\n", setup.flags_path);
    }
}

// Appends the records asked for, after the text entry. A record that cannot be written
// fails the run, and no later record is written.
void append_records(run_setup& setup, const measured_bands& bands) {
    const run_record run{setup.reference_path, setup.processed_path,
                         setup.flags != nullptr ? setup.flags_path : nullptr, setup.fs};
    if (setup.csv != nullptr) {
        std::FILE* csv = setup.csv;
        setup.csv = nullptr;
        if (!append_locked_and_close(csv, csv_header(), format_csv_rows(run, bands))) {
            fail("Error writing CSV results file: %s !!\n", setup.csv_path);
        }
    }
    if (setup.json != nullptr) {
        std::FILE* json = setup.json;
        setup.json = nullptr;
        if (!append_locked_and_close(json, std::string(), format_json_line(run, bands))) {
            fail("Error writing JSON results file: %s !!\n", setup.json_path);
        }
    }
}

// Primes the reader, so that a read error shows before the header is judged, and moves it
// past a WAV header to the samples.
void skip_wav_header(sample_reader& reader, loop_status read_error, const char* path,
                     const run_setup& setup) {
    if (prime_sample_reader(reader) == read_status::error) {
        report_loop_fault(read_error, setup);
    }
    const wav_header header = read_wav_header(reader, setup.fs);
    switch (header.status) {
    case wav_status::raw:
    case wav_status::wav:
        return;
    case wav_status::unsupported:
        fail("Unsupported WAV format in %s (16-bit PCM mono only) !!\n", path);
    case wav_status::rate_mismatch:
        std::printf("Sampling frequency of %s is %u Hz, not %5.0f Hz !!\n", path,
                    static_cast<unsigned>(header.rate), static_cast<double>(setup.fs));
        std::exit(EXIT_FAILED_RUN);
    case wav_status::damaged:
        fail("Damaged WAV header in %s !!\n", path);
    }
}

// Readers hold large blocks; they live for the whole run.
sample_reader reference_reader;
sample_reader processed_reader;
sample_reader flag_reader;

// -p and -g: told of every frame pair through the loop's observer.
frame_trace trace;
gain_series series;
frame_outputs outputs;

// Starts the per-frame outputs asked for; without -p and -g the measurement calls nobody.
void start_frame_outputs(run_setup& setup, lorvenk_measurement* m) {
    const int reached = lorvenk_bands_reached(m);
    if (setup.trace != nullptr) {
        std::FILE* file = setup.trace;
        setup.trace = nullptr;
        outputs.trace = &trace;
        if (!start_frame_trace(trace, file, reached)) {
            finish_frame_trace(trace);
            fail("Error writing trace file: %s !!\n", setup.trace_path);
        }
    }
    if (setup.picture != nullptr) {
        start_gain_series(series, reached);
        outputs.series = &series;
    }
    if (outputs.trace != nullptr || outputs.series != nullptr) {
        lorvenk_set_frame_callback(m, note_frame_in_outputs, &outputs);
    }
}

// Closes the trace and writes the picture; both before the results entry, so a run whose
// outputs failed appends nothing.
void finish_frame_outputs(run_setup& setup, const measured_bands& bands) {
    if (outputs.trace != nullptr && !finish_frame_trace(trace)) {
        fail("Error writing trace file: %s !!\n", setup.trace_path);
    }
    if (outputs.series != nullptr) {
        std::FILE* file = setup.picture;
        setup.picture = nullptr;
        if (!write_picture_and_close(file, format_gain_picture(series, bands))) {
            fail("Error writing picture file: %s !!\n", setup.picture_path);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    write_banner(stdout);

    run_setup setup;
    switch (parse_command_line(argc, argv, setup, stdout)) {
    case command_line_status::ok:
        break;
    case command_line_status::help:
        write_usage(stdout);
        std::exit(EXIT_COMPLETE);
    case command_line_status::usage:
    case command_line_status::bad_rate:
    case command_line_status::bad_bands:
        print_usage();
    case command_line_status::open_failed:
        std::exit(EXIT_FAILED_RUN);
    }

    lorvenk_measurement* m = nullptr;
    lorvenk_fault fault{};
    lorvenk_create(setup.fs, setup.custom_bands ? setup.bands.edges : nullptr,
                   setup.custom_bands ? setup.bands.count : 0, setup.flags != nullptr, &m, &fault);
    report_setup_fault(fault);

    open_sample_reader(reference_reader, setup.reference);
    open_sample_reader(processed_reader, setup.processed);
    skip_wav_header(reference_reader, loop_status::reference_read_error, setup.reference_path,
                    setup);
    skip_wav_header(processed_reader, loop_status::processed_read_error, setup.processed_path,
                    setup);
    signal_sources sources{&reference_reader, &processed_reader, nullptr,
                           setup.quiet ? nullptr : stdout};
    if (setup.flags != nullptr) {
        open_sample_reader(flag_reader, setup.flags);
        sources.flags = &flag_reader;
    }
    start_frame_outputs(setup, m);
    report_loop_fault(feed_signals(m, sources), setup);
    const measured_bands bands = read_measured_bands(m);
    lorvenk_destroy(m);
    finish_frame_outputs(setup, bands);

    const std::string entry = format_results_entry(argc, argv, setup.flags != nullptr, bands);
    std::FILE* results = setup.results;
    setup.results = nullptr;
    if (!append_and_close(results, entry)) {
        fail("Error writing results text file: %s !!\n", setup.results_path);
    }
    append_records(setup, bands);
    std::printf("\n Done.\n\n");
    close_streams(setup);
    return EXIT_COMPLETE;
}
