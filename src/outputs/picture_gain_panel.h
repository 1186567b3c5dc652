#pragma once

#include <string>

#include "outputs/gain_series.h"
#include "outputs/picture_layout.h"
#include "run/measured_bands.h"

namespace lorvenk::outputs {

// The final gain of every band listed, as the results entry gives it: labelled bars around a
// zero line for a few bands, a step plot over a logarithmic frequency axis for more. Bands
// without reference signal are hatched and do not set the value axis.
void draw_gain_panel(std::string& out, const picture_layout& layout, const gain_series& series,
                     const run::measured_bands& bands);

// Under the plot area from layout.gain_top to layout.gain_bottom: grid lines and labels at 1, 2
// and 5 times the powers of ten between layout.low_hz and layout.high_hz, and the axis title.
void draw_frequency_axis(std::string& out, const picture_layout& layout);

} // namespace lorvenk::outputs
