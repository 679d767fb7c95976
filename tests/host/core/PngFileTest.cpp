/*
 * Writes small RGB pictures to PNG files and reads them back, then checks that bad paths, an empty
 * picture and a file of plain text are refused. Files go in the test temp directory under names
 * holding the process id, and each test removes those it made.
 */
#include "host/core/PngFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <unistd.h>

using zykhost::PngFile;
using zykhost::RgbImage;

namespace {

std::string pngTempPath(const char* name)
{
    return std::string(::testing::TempDir()) + std::to_string(static_cast<long>(getpid())) + "_" + name;
}

bool exists(const std::string& path)
{
    return std::ifstream(path).good();
}

}  // namespace

TEST(PngFileTest, WrittenPicturesReadBackExactly)
{
    RgbImage image(7, 3);
    // Multiplying by 37 and wrapping at 256 gives neighbouring bytes different values (index 7
    // gives 259, stored as 3), so swapped channels or rows would show.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<std::uint8_t>(i * 37 % 256);
    const std::string path = pngTempPath("roundtrip.png");
    ASSERT_TRUE(PngFile::write(path, image));
    RgbImage back;
    const MStatus st = PngFile::read(path, back);
    ASSERT_TRUE(st) << st.description();
    EXPECT_EQ(back.width, 7);
    EXPECT_EQ(back.height, 3);
    EXPECT_EQ(back.pixels, image.pixels);
    std::remove(path.c_str());
}

TEST(PngFileTest, UnwritablePathsFailNamingThePathAndLeaveNothing)
{
    const std::string plainFile = pngTempPath("not_a_dir");
    std::ofstream(plainFile) << "x";
    const RgbImage image(2, 2);
    // The parent directory is missing in the first path and is an ordinary file in the second.
    for (const std::string& path : {std::string("/nonexistent/dir/pic.png"), plainFile + "/pic.png"}) {
        const MStatus st = PngFile::write(path, image);
        EXPECT_FALSE(st) << path;
        EXPECT_NE(st.description().str().find("cannot write the PNG file '" + path + "'"), std::string::npos)
            << st.description();
    }
    EXPECT_FALSE(PngFile::write(pngTempPath("empty.png"), RgbImage()));
    EXPECT_FALSE(exists(pngTempPath("empty.png")));
    std::remove(plainFile.c_str());
}

TEST(PngFileTest, ReadingSomethingElseFails)
{
    const std::string path = pngTempPath("text.png");
    std::ofstream(path) << "not a picture";
    RgbImage image;
    const MStatus st = PngFile::read(path, image);
    EXPECT_FALSE(st);
    EXPECT_NE(st.description().str().find(path), std::string::npos);
    // A failed read leaves the picture empty.
    EXPECT_EQ(image.width, 0);
    std::remove(path.c_str());
}
