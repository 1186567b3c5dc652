#include "analysis/band_walk.h"

namespace lorvenk::analysis {

double parseval_power(double walked, float middle, int n, int first_bin, int bin_count) {
    if (first_bin + bin_count - 1 != n / 2) {
        return walked;
    }
    const double m = middle;
    // With m = 2, 8 becomes 2.
    return walked - 1.5 * (m * m);
}

} // namespace lorvenk::analysis
