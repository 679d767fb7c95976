#include "host/core/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace zykhost {

namespace {

MStatus failure(const std::string& what, const std::string& path, const std::string& why)
{
    return MStatus(MS::kFailure, MString((what + " '" + path + "': " + why).c_str()));
}

}  // namespace

MStatus PngFile::write(const std::string& path, const RgbImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3)
        return failure("cannot write the PNG file", path, "the picture is empty or malformed");
    if (path.empty())
        return MStatus(MS::kInvalidParameter, "cannot write a PNG file without a name");
    // Written next to its final name and renamed: readers never see a
    // half-written picture, and a failed write leaves none behind.
    const std::string temp = path + ".part" + std::to_string(static_cast<long>(getpid()));
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return failure("cannot write the PNG file", path, std::strerror(errno));
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGB;
    const int written = png_image_write_to_stdio(&png, file, 0, image.pixels.data(), 0, nullptr);
    std::string why = written ? std::string() : std::string(png.message);
    png_image_free(&png);
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (written && !flushed)
        why = std::strerror(errno);
    if (std::fclose(file) != 0 && why.empty())
        why = std::strerror(errno);
    if (why.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
        why = std::strerror(errno);
    if (!why.empty()) {
        std::remove(temp.c_str());
        return failure("cannot write the PNG file", path, why);
    }
    return MS::kSuccess;
}

MStatus PngFile::read(const std::string& path, RgbImage& image)
{
    image = RgbImage();
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        const std::string why = png.message;
        png_image_free(&png);
        return failure("cannot read the PNG file", path, why);
    }
    png.format = PNG_FORMAT_RGB;
    RgbImage out(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        return failure("cannot read the PNG file", path, why);
    }
    image = std::move(out);
    return MS::kSuccess;
}

}  // namespace zykhost
