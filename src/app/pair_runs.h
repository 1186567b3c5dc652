#pragma once

#include <cstdio>

#include "app/pair_list.h"
#include "app/run_setup.h"
#include "run/run_fault.h"

namespace lorvenk::app {

// Where a list's runs tell what became of them.
struct pairs_console {
    std::FILE* text;   // "Done." at the end; nullptr for a quiet run
    std::FILE* faults; // each failed pair's message, named by its line
    bool progress;     // the pairs done out of all, redrawn in place on standard error
};

// Measures every pair of setup.pairs with the command line's other options, several at once on
// `threads` threads (0: the default count), and appends each pair's entry and records as a
// single run of that pair would, in the order of the list. A failed pair's message is printed
// as its place in the list comes, and the others go on. NO_FAULT when every pair was
// appended; fault::pairs_failed with the counts; or the fault that stopped the list before
// any pair (a band table that does not fit the rate, a CSV file of other columns).
run::run_fault measure_pairs(run_setup& setup, int threads, const pairs_console& console);

// "Pair on line N of LIST (REF, PROC[, VAD]): ", which starts the message of a pair.
void print_pair_name(std::FILE* out, const char* list_path, const listed_pair& pair);

} // namespace lorvenk::app
