#include "host/core/Rasterizer.h"

#include <gtest/gtest.h>

using zykhost::Rasterizer;
using zykhost::Rgba;
using zykhost::ScreenPoint;

// Two triangles sharing a diagonal cover a square once: blended at half
// opacity over black, every pixel is blended exactly one time.
TEST(RasterizerTest, TrianglesSharingAnEdgeCoverEachPixelOnce)
{
    zykhost::RgbImage image;
    std::vector<float> depth;
    Rasterizer r(image, depth, 16, 16, Rgba{0, 0, 0, 1});
    const ScreenPoint a{2, 2, 1}, b{14, 2, 1}, c{14, 14, 1}, d{2, 14, 1};
    const Rgba half{1, 1, 1, 0.5f};
    r.fillTriangle(a, b, c, half);
    r.fillTriangle(a, c, d, half);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool inside = x >= 2 && x < 14 && y >= 2 && y < 14;
            EXPECT_EQ(r.image().at(x, y)[0], inside ? 128 : 0) << x << "," << y;
        }
}

// A nearer triangle hides a farther one whatever the order; a line lying on
// a surface shows, one behind it does not.
TEST(RasterizerTest, DepthDecidesWhatShows)
{
    zykhost::RgbImage image;
    std::vector<float> depth;
    Rasterizer r(image, depth, 10, 10, Rgba{0, 0, 0, 1});
    const Rgba red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1};
    r.fillTriangle({0, 0, 0.5}, {10, 0, 0.5}, {0, 10, 0.5}, red);       // at distance 2
    r.fillTriangle({0, 0, 0.25}, {10, 0, 0.25}, {0, 10, 0.25}, green);  // at distance 4: hidden
    EXPECT_EQ(r.image().at(2, 2)[0], 255);
    r.drawLine({0, 1.5, 0.5}, {10, 1.5, 0.5}, blue, 1.0);
    r.drawLine({0, 3.5, 0.4}, {10, 3.5, 0.4}, blue, 1.0);
    EXPECT_EQ(r.image().at(1, 1)[2], 255) << "on the surface";
    EXPECT_EQ(r.image().at(1, 3)[2], 0) << "behind it";
    EXPECT_EQ(r.image().at(8, 3)[2], 255) << "where no surface lies";
}
