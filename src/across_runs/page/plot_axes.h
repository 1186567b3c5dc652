#pragma once

#include <string>

#include "outputs/picture_drawing.h"

namespace lorvenk::across_runs {

// The axes of the page's plots over frequency. The plots are drawn small, so that two fit
// side by side on a wide page and their text stays readable when a phone's width shrinks
// them; their text is 13 pixels high where not said otherwise.

// Where a plot draws, in its own pixels.
struct plot_area {
    double width; // of the whole picture
    double left;  // of the plot's frame
    double right;
    double top;
    double bottom;
};

// A logarithmic frequency axis from `low` to `high` Hz.
struct frequency_scale {
    double low;
    double high;
};

// The scale of bands whose first upper edge is `first_upper` and last `last_upper`: band 0,
// which starts at 0 Hz, is drawn from half its upper edge.
frequency_scale scale_of_bands(double first_upper, double last_upper);

double frequency_x(const plot_area& area, const frequency_scale& scale, double hz);

// Ticks at 1, 2 and 5 per decade with their labels ("200", "2k"), and the axis title.
void draw_frequency_ticks(std::string& out, const plot_area& area, const frequency_scale& scale);

// Grid lines across the plot with their values (with their sign where `signed_values`), the
// zero line darker, and `title` along the axis.
void draw_value_ticks(std::string& out, const plot_area& area, const outputs::picture_axis& axis,
                      const char* title, bool signed_values);

void draw_area_frame(std::string& out, const plot_area& area);

} // namespace lorvenk::across_runs
