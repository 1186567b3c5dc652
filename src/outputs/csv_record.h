#pragma once

#include <string>

#include "outputs/run_record.h"
#include "run/measured_bands.h"

namespace lorvenk::outputs {

// The header line that starts an empty CSV results file: the one set of columns of every
// row, whatever the run's options. A file that starts otherwise is not appended to.
const std::string& csv_header();

// One CSV row per band listed in the text entry, with the same numbers: `ratio` with "%.9g"
// (it reads back as the same float), `gain_db` and `change_percent` with 6 and 2 decimals.
// Then the band's further figures: `ratio_precise` with "%.17g" (it reads back as the same
// double), `gain_db_precise` and the two levels with 6 decimals, each empty where it does
// not exist, and `ref_floor_frames`.
// Fields holding a comma, a double quote, CR or LF are quoted, inner quotes doubled
// (RFC 4180). The last two fields hold the delay compensated and the channel of -k, each
// empty without it. Rows end in "\n".
std::string format_csv_rows(const run_record& run, const run::measured_bands& bands);

// `field` as one CSV field, quoted where it needs to be.
void append_csv_field(std::string& out, const char* field);

} // namespace lorvenk::outputs
