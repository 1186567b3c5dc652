#include "app/appended_outputs.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "outputs/csv_record.h"
#include "outputs/json_record.h"
#include "outputs/output_set.h"
#include "outputs/results_entry.h"

using namespace lorvenk::readers;
using namespace lorvenk::run;
using namespace lorvenk::outputs;

namespace lorvenk::app {

run_request request_with_options(const run_setup& setup, int threads) {
    run_request request{};
    apply_options(setup.options, request);
    request.threads = threads;
    return request;
}

run_record record_of(const run_setup& setup, const run_files& files, const delay_note& delay) {
    const std::vector<run_tag>& tags = files.tags != nullptr ? *files.tags : setup.options.tags;
    run_record record{files.reference,
                      files.processed,
                      files.flags,
                      setup.options.fs,
                      setup.options.channel,
                      delay.given,
                      delay.samples,
                      setup.options.preset != band_preset::none
                          ? band_preset_name(setup.options.preset)
                          : nullptr,
                      delay.estimated,
                      delay.confidence,
                      tags.data(),
                      static_cast<int>(tags.size())};
    record.delay_drift_ppm = delay.drift_ppm;
    return record;
}

appended_texts format_appended(const run_setup& setup, const run_files& files, int argc,
                               const char* const* argv, const measured_bands& bands,
                               const delay_note& delay) {
    const run_record run = record_of(setup, files, delay);
    appended_texts texts;
    texts.entry = format_results_entry(argc, argv, files.flags != nullptr, bands, delay, run.tags,
                                       run.tag_count);
    if (setup.csv != nullptr || setup.csv_out.created_on_append) {
        texts.csv_rows = format_csv_rows(run, bands);
    }
    if (setup.json != nullptr || setup.json_out.created_on_append) {
        texts.json_line = format_json_line(run, bands);
    }
    return texts;
}

namespace {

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

} // namespace

run_fault check_csv_columns(const run_setup& setup) {
    // With no CSV file, or one that is the console's own, there is no header to check.
    if (setup.csv == nullptr || setup.csv_out.via_console) {
        return NO_FAULT;
    }
    return set_fault(check_header_now(fileno(setup.csv.get()), csv_header(), setup.lock_timeout_s),
                     setup.csv_path, fault::write_csv);
}

namespace {

// Creates a record file left to the first append; its open fault where that fails.
run_fault create_for_append(owned_file& stream, output_slot& slot, const char* path,
                            fault open_fault) {
    if (stream != nullptr || !slot.created_on_append) {
        return NO_FAULT;
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    std::FILE* file = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
    if (file == nullptr) {
        const int reason = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        return fault_with_reason(open_fault, path, reason);
    }
    stream.reset(file);
    slot.created_on_append = false;
    return NO_FAULT;
}

} // namespace

run_fault append_texts(run_setup& setup, std::FILE* console, const appended_texts& texts,
                       bool csv_header_wanted, run_fault (*before_release)(void* context),
                       void* context) {
    run_fault created =
        create_for_append(setup.csv, setup.csv_out, setup.csv_path, fault::open_csv);
    if (created.kind == fault::none) {
        created = create_for_append(setup.json, setup.json_out, setup.json_path, fault::open_json);
    }
    if (created.kind != fault::none) {
        return created;
    }
    output_set set{};
    const char* paths[MAX_APPENDED];
    fault write_faults[MAX_APPENDED];
    auto add = [&](const owned_file& stream, const std::string& text, const std::string* header,
                   const output_slot& slot, const char* path, fault write_fault) {
        if (stream != nullptr) {
            paths[set.count] = path;
            write_faults[set.count] = write_fault;
            // The console's own file holds its text before any row: its header is not asked for.
            add_appended_output(set, fileno(stream.get()), &text, header, !slot.via_console);
        }
    };
    add(setup.results, texts.entry, nullptr, setup.results_out, setup.results_path,
        fault::write_results);
    add(setup.csv, texts.csv_rows, csv_header_wanted ? &csv_header() : nullptr, setup.csv_out,
        setup.csv_path, fault::write_csv);
    add(setup.json, texts.json_line, nullptr, setup.json_out, setup.json_path, fault::write_json);

    if (console != nullptr) {
        // What the console holds goes out first: an output that is the console's own file
        // gets its bytes after the text that came before them.
        std::fflush(console);
    }
    set_result done = lock_output_set(set, setup.lock_timeout_s);
    if (done.status == set_status::done) {
        done = append_output_set(set);
    }
    run_fault f = NO_FAULT;
    if (done.status == set_status::done) {
        if (before_release != nullptr) {
            f = before_release(context);
        }
        if (f.kind != fault::none) {
            take_back_output_set(set);
        }
    } else {
        f = set_fault(done.status, paths[done.index], write_faults[done.index]);
    }
    release_output_set(set);
    return f;
}

void close_appended_outputs(run_setup& setup, run_fault& f) {
    struct appended_file {
        owned_file run_setup::*stream;
        const char* run_setup::*path;
        fault write_fault;
    };
    constexpr appended_file FILES[] = {
        {&run_setup::results, &run_setup::results_path, fault::write_results},
        {&run_setup::csv, &run_setup::csv_path, fault::write_csv},
        {&run_setup::json, &run_setup::json_path, fault::write_json},
    };
    for (const appended_file& file : FILES) {
        owned_file& stream = setup.*file.stream;
        // The order of the tests matters: the stream is closed before `f` is looked at, so an
        // earlier fault does not leave later files open. If CSV and JSON both fail to close, the
        // CSV fault is kept. `release` gives up ownership, so the file is not closed a second
        // time.
        if (stream != nullptr && std::fclose(stream.release()) != 0 && f.kind == fault::none) {
            f = fault_of(file.write_fault, setup.*file.path);
        }
    }
}

} // namespace lorvenk::app
