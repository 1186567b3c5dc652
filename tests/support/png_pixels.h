#pragma once

#include <filesystem>
#include <vector>

// An 8-bit RGBA picture, row by row.
struct rgba_image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> pixels; // 4 bytes per pixel

    const unsigned char* at(int x, int y) const {
        return &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
    }
};

// Reads a non-interlaced 8-bit RGB or RGBA PNG file. False for anything else.
bool read_png(const std::filesystem::path& path, rgba_image& image);
