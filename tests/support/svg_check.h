#pragma once

#include <filesystem>
#include <string>

#include "png_pixels.h"

// Whether `name` is a program on the PATH.
bool have_program(const char* name);

// Runs `command` in a shell; its exit status, or -1 when it did not exit.
int run_command(const std::string& command);

// Checks that need no renderer: one XML document, nothing fetched or run, generic fonts.
void expect_self_contained(const std::filesystem::path& svg_path);

// The picture rendered by rsvg-convert, which must be installed (check with have_program).
rgba_image render_svg(const std::filesystem::path& svg_path);
