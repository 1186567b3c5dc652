#pragma once

#include <cstdio>
#include <string>

#include "app/run_setup.h"
#include "outputs/delay_note.h"
#include "outputs/run_record.h"
#include "run/run.h"

namespace lorvenk::app {

// What a run of the command line shares with every other: the options it measures with, the
// texts it appends and how they are appended. A single run and each pair of a list go
// through here, so that a pair's entry and records are those of the pair run alone.

// The files one run reads, as given.
struct run_files {
    const char* reference;
    const char* processed;
    const char* flags; // nullptr without a flag file
    // The run's tags where they are not the command's --tags alone (a listed pair's: the
    // command's, then the line's); nullptr: the command's.
    const std::vector<outputs::run_tag>* tags = nullptr;
};

// A request with the command line's options that every run takes (rate, bands, channel,
// delay, threads), and no inputs yet.
run::run_request request_with_options(const run_setup& setup, int threads);

// What the records and the picture name of a run besides its figures.
outputs::run_record record_of(const run_setup& setup, const run_files& files,
                              const outputs::delay_note& delay);

// What a run appends, formatted before any file is changed.
struct appended_texts {
    std::string entry;
    std::string csv_rows;
    std::string json_line;
};

// The entry starts with the words `argv`: the command line that runs these files alone.
appended_texts format_appended(const run_setup& setup, const run_files& files, int argc,
                               const char* const* argv, const run::measured_bands& bands,
                               const outputs::delay_note& delay);

// A CSV file that starts with another header is refused before the signals are read; the
// append checks it again under its lock.
run::run_fault check_csv_columns(const run_setup& setup);

// Appends the texts as one set under all their locks: every output is changed, or none is
// (bytes sent into a pipe or terminal aside). `before_release`, where given, runs while the
// set can still be taken back, and a fault it returns takes the set back. The CSV header
// goes into an empty CSV file; `csv_header` false leaves it out of one that is not a regular
// file, where it went before. The streams stay open.
run::run_fault append_texts(run_setup& setup, std::FILE* console, const appended_texts& texts,
                            bool csv_header, run::run_fault (*before_release)(void* context),
                            void* context);

// Closes the results and record files; a close that fails is the fault of its output, unless
// `f` holds one already.
void close_appended_outputs(run_setup& setup, run::run_fault& f);

} // namespace lorvenk::app
