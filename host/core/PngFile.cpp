#include "host/core/PngFile.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace zykhost {

namespace {

MStatus pngFailure(const std::string& what, const std::string& path, const std::string& why)
{
    return MStatus(MS::kFailure, MString((what + " '" + path + "': " + why).c_str()));
}

struct PngError {
    char message[256] = "";
};

void onPngError(png_structp png, png_const_charp message)
{
    auto* error = static_cast<PngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", message ? message : "libpng failed");
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

// Encodes the picture into an open file. libpng reports errors by jumping
// back here (setjmp): nothing in this function needs destroying when it
// does, and nothing set after setjmp is read after the jump.
bool encodePng(std::FILE* file, const RgbImage& image, PngError& error)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(error.message, sizeof error.message, "out of memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    // Pictures of many frames are written while playing: the fastest zlib
    // level with one simple row filter keeps that quick, and rendered
    // pictures (large flat areas) still pack well.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    const size_t stride = static_cast<size_t>(image.width) * 3;
    for (int y = 0; y < image.height; ++y)
        png_write_row(png, image.pixels.data() + stride * static_cast<size_t>(y));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Pictures larger than this are refused when read.
constexpr png_uint_32 kMaxReadSide = 1u << 15;

}  // namespace

MStatus PngFile::write(const std::string& path, const RgbImage& image)
{
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 3)
        return pngFailure("cannot write the PNG file", path, "the picture is empty or malformed");
    if (path.empty())
        return MStatus(MS::kInvalidParameter, "cannot write a PNG file without a name");
    // Written next to its final name and renamed: readers never see a
    // half-written picture, and a failed write leaves none behind.
    const std::string temp = path + ".part" + std::to_string(static_cast<long>(getpid()));
    std::FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file)
        return pngFailure("cannot write the PNG file", path, std::strerror(errno));
    PngError error;
    const bool written = encodePng(file, image, error);
    std::string why = written ? std::string() : std::string(error.message);
    const bool flushed = std::fflush(file) == 0 && !std::ferror(file);
    if (written && !flushed)
        why = std::strerror(errno);
    if (std::fclose(file) != 0 && why.empty())
        why = std::strerror(errno);
    if (why.empty() && std::rename(temp.c_str(), path.c_str()) != 0)
        why = std::strerror(errno);
    if (!why.empty()) {
        std::remove(temp.c_str());
        return pngFailure("cannot write the PNG file", path, why);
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
        return pngFailure("cannot read the PNG file", path, why);
    }
    if (png.width > kMaxReadSide || png.height > kMaxReadSide) {
        png_image_free(&png);
        return pngFailure("cannot read the PNG file", path, "the picture is too large");
    }
    png.format = PNG_FORMAT_RGB;
    RgbImage out(static_cast<int>(png.width), static_cast<int>(png.height));
    if (!png_image_finish_read(&png, nullptr, out.pixels.data(), 0, nullptr)) {
        const std::string why = png.message;
        png_image_free(&png);
        return pngFailure("cannot read the PNG file", path, why);
    }
    image = std::move(out);
    return MS::kSuccess;
}

}  // namespace zykhost
