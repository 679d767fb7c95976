#pragma once

#include "host/MStatus.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zykhost {

// An 8-bit RGB picture: rows from the top, three bytes per pixel.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 3

    RgbImage() = default;
    RgbImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3, 0) {}
    const std::uint8_t* at(int x, int y) const { return &pixels[(static_cast<size_t>(y) * width + x) * 3]; }
};

// PNG files through libpng.
class PngFile {
public:
    // Writes the picture to `path`. The file is written beside its final
    // name first and renamed into place, so a failure (a missing or
    // unwritable directory, a full disk) leaves no half-written picture; the
    // error names the path and the reason.
    static MStatus write(const std::string& path, const RgbImage& image);
    // Reads a PNG file of any colour type, converted to 8-bit RGB.
    static MStatus read(const std::string& path, RgbImage& image);
};

}  // namespace zykhost
