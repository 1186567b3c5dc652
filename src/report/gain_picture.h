#pragma once

#include <cstdio>
#include <string>

#include "report/measured_bands.h"
#include "report/gain_series.h"

// Layout of the picture, in pixels: the bar panel's plot area lies between these rows.
constexpr int PICTURE_WIDTH = 960;
constexpr int PICTURE_BAR_PLOT_TOP = 50;
constexpr int PICTURE_BAR_PLOT_BOTTOM = 270;

// The colour of band b's bar, line and legend entry, as "#rrggbb".
const char* picture_band_colour(int band);

// One self-contained SVG document with two panels: the final gain per band as labelled bars
// around a zero line, and the gain per band over time with inactive frames shaded.
std::string format_gain_picture(const gain_series& series, const measured_bands& bands);

// Writes `svg` to `file` (opened for writing) at its position and closes it. When a write
// fails, a regular file is cut back to the size it had before, rather than left holding a
// partial picture. False on any failure.
bool write_picture_and_close(std::FILE* file, const std::string& svg);
