#include "analysis/band_table.h"

namespace lorvenk::analysis {

band_table shipped_band_table() {
    band_table table{};
    table.edges[0] = 4000.0f;
    table.edges[1] = 8000.0f;
    table.edges[2] = 16000.0f;
    table.edges[3] = 20000.0f;
    return table;
}

} // namespace lorvenk::analysis
