#pragma once

#include "outputs/gain_series.h"
#include "outputs/picture_drawing.h"
#include "run/measured_bands.h"

namespace lorvenk::outputs {

constexpr int PICTURE_WIDTH = 960;
// With more bands than this the final gains are drawn as a step plot over a logarithmic
// frequency axis instead of bars: the view an equaliser or a codec is judged by.
constexpr int PICTURE_MAX_BARS = 6;
// With more bands than PICTURE_MAX_BARS the gain over time is drawn as small panels, one per
// band, this many to a row: each PICTURE_TIME_CELL pixels high, PICTURE_TIME_ROW apart, with
// PICTURE_TIME_GAP pixels between two of a row.
constexpr int PICTURE_TIME_COLUMNS = 4;
constexpr double PICTURE_TIME_CELL = 64.0;
constexpr double PICTURE_TIME_ROW = 94.0;
constexpr double PICTURE_TIME_GAP = 20.0;
// A legend swatch is a line this long, 3 pixels thick.
constexpr double PICTURE_SWATCH_LENGTH = 30.0;

// Where the parts of one picture lie, in pixels. It depends only on the run's band table
// and on whether a band lacks reference signal, so the same run draws the same picture.
struct picture_layout {
    int bands;       // bands the walk reaches
    bool steps;      // step plot (more than PICTURE_MAX_BARS bands), else bars
    int edge_lines;  // lines of the band-edge list in the header
    double gain_top; // plot area of the final-gain panel
    double gain_bottom;
    double time_top;    // plot area of the gain-over-time panel (with steps, of all its small
    double time_bottom; // panels together)
    double legend_top;  // baseline of the first legend row
    double legend_row;  // rows are taller when a band carries a note
    double height;
    double low_hz; // the step plot's frequency axis; band 0 is drawn from low_hz
    double high_hz;
};

// The band-edge list of the header, split into lines: "band edges (Hz): 0, 4000, 8000".
constexpr int PICTURE_EDGES_PER_LINE = 13;

// `upper_edges`: the upper edge of each of the `reached` bands the walk reaches, in Hz;
// `any_absent`: some band lacks reference signal.
picture_layout layout_picture(const float* upper_edges, int reached, bool any_absent);

// The layout of the picture of `series` over `bands`.
picture_layout layout_of_series(const gain_series& series, const run::measured_bands& bands);

// The column of frequency `hz` on the step plot's logarithmic axis.
double picture_frequency_x(const picture_layout& layout, double hz);

// The left end of band b's legend swatch; the swatch runs PICTURE_SWATCH_LENGTH to the right
// and its middle row is y - 0.5 to y + 0.5.
struct picture_point {
    double x;
    double y;
};
picture_point picture_legend_swatch(const picture_layout& layout, int band);

// A band whose reference sat at the floor in more than half of the analysed frames: its gain
// says little about the processing, and the picture marks it.
bool reference_absent(const gain_series& series, int band);

// The share of analysed frames in which band b's reference sat at the floor, in percent.
double reference_floor_percent(const gain_series& series, int band);

} // namespace lorvenk::outputs
