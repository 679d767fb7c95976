#pragma once

#include "host/core/PngFile.h"

#include <vector>

namespace zykhost {

// A point on the picture: x to the right and y down in pixels (pixel (i, j)
// covers [i, i + 1) x [j, j + 1) and is sampled at its centre), and the
// reciprocal of its distance from the eye along the view. That reciprocal
// varies linearly across the screen, so it is interpolated as it is; larger
// is nearer.
struct ScreenPoint {
    double x = 0.0, y = 0.0, inverseDepth = 0.0;
};

// A colour with opacity, each in [0, 1].
struct Rgba {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};

// A small software rasteriser: a colour picture with a depth buffer, both
// kept by the caller so that pictures of many frames reuse their memory.
// Triangles are depth-tested and write depth; lines and points are
// depth-tested against what lies there (with a relative slack, so that a
// wireframe drawn on a surface shows) and write none. Colours that are not
// opaque blend over what lies there.
class Rasterizer {
public:
    // Sizes both buffers and clears them to the background and nothing drawn.
    Rasterizer(RgbImage& image, std::vector<float>& depth, int width, int height, const Rgba& background);

    int width() const { return m_image.width; }
    int height() const { return m_image.height; }
    const RgbImage& image() const { return m_image; }

    void fillTriangle(const ScreenPoint& a, const ScreenPoint& b, const ScreenPoint& c, const Rgba& colour);
    // A line `width` pixels wide (a square brush stepped along it).
    void drawLine(const ScreenPoint& a, const ScreenPoint& b, const Rgba& colour, double width);
    // A square of `size` pixels centred on the point.
    void drawPoint(const ScreenPoint& p, const Rgba& colour, double size);

    // Relative depth slack of lines and points: they show when no more than
    // this fraction of their distance behind the surface drawn there.
    static constexpr double kOverlaySlack = 1e-3;

private:
    void plot(int x, int y, const Rgba& colour);
    void overlay(int x, int y, double inverseDepth, const Rgba& colour, int brush);

    RgbImage& m_image;
    std::vector<float>& m_depth;  // inverse depth per pixel; 0: nothing drawn
};

}  // namespace zykhost
