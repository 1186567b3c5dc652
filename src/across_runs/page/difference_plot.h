#pragma once

#include <string>
#include <vector>

#include "across_runs/page/page_groups.h"

namespace lorvenk::across_runs {

// The paired differences of one group per band over a logarithmic frequency axis: the
// tolerance shaded around 0, and per band one mark (an element with data-mark, data-group and
// data-band, of class "beyond" where the mean is beyond the tolerance) of the min to max over
// the pairs, the 95 % interval of the mean, and the mean, drawn as a diamond where beyond.
// An inline SVG element.
std::string difference_plot(const std::vector<band_difference>& bands, int group,
                            const std::string& group_title);

} // namespace lorvenk::across_runs
