#include "png_pixels.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <zlib.h>

#include "tool_run.h"

namespace {

std::uint32_t be32(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

int paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
}

} // namespace

bool read_png(const std::filesystem::path& path, rgba_image& image) {
    const std::string file = read_file(path);
    if (file.size() < 8 || file.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        return false;
    }
    int channels = 0;
    std::string compressed;
    for (std::size_t at = 8; at + 12 <= file.size();) {
        const std::uint32_t len = be32(file, at);
        const std::string type = file.substr(at + 4, 4);
        if (at + 12 + len > file.size()) {
            return false;
        }
        if (type == "IHDR") {
            image.width = static_cast<int>(be32(file, at + 8));
            image.height = static_cast<int>(be32(file, at + 12));
            const int depth = file[at + 16];
            const int colour = file[at + 17];
            const int interlace = file[at + 20];
            if (depth != 8 || interlace != 0 || (colour != 2 && colour != 6)) {
                return false;
            }
            channels = colour == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            compressed += file.substr(at + 8, len);
        }
        at += 12 + len;
    }
    if (channels == 0) {
        return false;
    }
    const std::size_t stride = static_cast<std::size_t>(image.width) * channels;
    std::vector<unsigned char> raw((stride + 1) * image.height);
    uLongf raw_len = raw.size();
    if (uncompress(raw.data(), &raw_len, reinterpret_cast<const Bytef*>(compressed.data()),
                   compressed.size()) != Z_OK ||
        raw_len != raw.size()) {
        return false;
    }
    std::vector<unsigned char> rows(stride * image.height);
    for (int y = 0; y < image.height; ++y) {
        const unsigned char filter = raw[y * (stride + 1)];
        const unsigned char* in = &raw[y * (stride + 1) + 1];
        unsigned char* out = &rows[y * stride];
        const unsigned char* up = y > 0 ? out - stride : nullptr;
        for (std::size_t i = 0; i < stride; ++i) {
            const int a = i >= static_cast<std::size_t>(channels) ? out[i - channels] : 0;
            const int b = up != nullptr ? up[i] : 0;
            const int c =
                up != nullptr && i >= static_cast<std::size_t>(channels) ? up[i - channels] : 0;
            int predicted = 0;
            switch (filter) {
            case 0:
                predicted = 0;
                break;
            case 1:
                predicted = a;
                break;
            case 2:
                predicted = b;
                break;
            case 3:
                predicted = (a + b) / 2;
                break;
            case 4:
                predicted = paeth(a, b, c);
                break;
            default:
                return false;
            }
            out[i] = static_cast<unsigned char>(in[i] + predicted);
        }
    }
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (std::size_t p = 0; p < static_cast<std::size_t>(image.width) * image.height; ++p) {
        for (int ch = 0; ch < 4; ++ch) {
            image.pixels[p * 4 + ch] = ch < channels ? rows[p * channels + ch] : 255;
        }
    }
    return true;
}
