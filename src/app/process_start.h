#pragma once

namespace lorvenk::app {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that no file of the
// run is handed a standard descriptor and then receives the console's text.
void open_closed_standard_descriptors();

// Ignores SIGPIPE and SIGXFSZ: a write to a reader that has gone or past the file-size
// limit then fails like any other write, is reported and taken back, instead of ending the
// process half-way through an entry.
void ignore_write_signals();

// Keeps the C library from raising the size above which it maps each allocation by itself
// once such a block is freed: it would otherwise keep the delay estimate's freed working
// memory, spread over its threads, for the rest of the run.
void map_large_allocations_alone();

} // namespace lorvenk::app
