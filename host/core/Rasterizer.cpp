#include "host/core/Rasterizer.h"

#include <algorithm>
#include <cmath>

namespace zykhost {

namespace {

std::uint8_t toByte(float v)
{
    // Rounded to the nearest byte; NaN counts as 0.
    const float c = v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
    return static_cast<std::uint8_t>(c * 255.0f + 0.5f);
}

// Twice the signed area of (a, b, p): positive when p lies to the right of
// a->b on the picture (y down), i.e. the triangle a, b, p turns clockwise.
double edge(double ax, double ay, double bx, double by, double px, double py)
{
    return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
}

// Liang-Barsky clipping of the segment a->b to [lo, hi] in x and y; false
// when nothing is left.
bool clipSegment(ScreenPoint& a, ScreenPoint& b, double xlo, double ylo, double xhi, double yhi)
{
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x - xlo, xhi - a.x, a.y - ylo, yhi - a.y};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1)
            return false;
    }
    const ScreenPoint from = a;
    auto at = [&](double t) {
        return ScreenPoint{from.x + dx * t, from.y + dy * t,
                           from.inverseDepth + (b.inverseDepth - from.inverseDepth) * t};
    };
    const ScreenPoint end = at(t1);
    a = at(t0);
    b = end;
    return true;
}

}  // namespace

Rasterizer::Rasterizer(RgbImage& image, std::vector<float>& depth, int width, int height, const Rgba& background)
    : m_image(image), m_depth(depth)
{
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    m_image.width = width;
    m_image.height = height;
    m_image.pixels.resize(count * 3);
    m_depth.assign(count, 0.0f);
    const std::uint8_t bg[3] = {toByte(background.r), toByte(background.g), toByte(background.b)};
    for (size_t i = 0; i < m_image.pixels.size(); i += 3)
        std::copy(bg, bg + 3, m_image.pixels.begin() + static_cast<std::ptrdiff_t>(i));
}

void Rasterizer::plot(int x, int y, const Rgba& colour)
{
    std::uint8_t* px = &m_image.pixels[(static_cast<size_t>(y) * m_image.width + x) * 3];
    if (colour.a >= 1.0f) {
        px[0] = toByte(colour.r);
        px[1] = toByte(colour.g);
        px[2] = toByte(colour.b);
        return;
    }
    const float a = std::clamp(colour.a, 0.0f, 1.0f);
    const float c[3] = {colour.r, colour.g, colour.b};
    for (int k = 0; k < 3; ++k)
        px[k] = toByte(a * c[k] + (1.0f - a) * (static_cast<float>(px[k]) / 255.0f));
}

void Rasterizer::fillTriangle(const ScreenPoint& a, const ScreenPoint& b0, const ScreenPoint& c0, const Rgba& colour)
{
    double area = edge(a.x, a.y, b0.x, b0.y, c0.x, c0.y);
    if (!std::isfinite(area) || area == 0.0 || !std::isfinite(a.inverseDepth) || !std::isfinite(b0.inverseDepth) ||
        !std::isfinite(c0.inverseDepth))
        return;
    // Clockwise on the picture (y down), so that every edge function is
    // positive inside.
    const ScreenPoint& b = area > 0.0 ? b0 : c0;
    const ScreenPoint& c = area > 0.0 ? c0 : b0;
    area = std::fabs(area);
    const double lowX = std::max(0.0, std::floor(std::min({a.x, b.x, c.x})));
    const double highX = std::min(width() - 1.0, std::floor(std::max({a.x, b.x, c.x})));
    const double lowY = std::max(0.0, std::floor(std::min({a.y, b.y, c.y})));
    const double highY = std::min(height() - 1.0, std::floor(std::max({a.y, b.y, c.y})));
    if (lowX > highX || lowY > highY)
        return;
    // Top-left rule: a pixel centre on an edge belongs to the triangle only
    // when the edge is a top edge (level, running right) or a left edge
    // (running up), so triangles sharing an edge never both draw it.
    auto topLeft = [](const ScreenPoint& p, const ScreenPoint& q) { return (q.y == p.y && q.x > p.x) || q.y < p.y; };
    const bool tlA = topLeft(b, c), tlB = topLeft(c, a), tlC = topLeft(a, b);
    auto inside = [](double w, bool tl) { return w > 0.0 || (w == 0.0 && tl); };
    const int x0 = static_cast<int>(lowX), x1 = static_cast<int>(highX);
    const int y0 = static_cast<int>(lowY), y1 = static_cast<int>(highY);
    const bool opaque = colour.a >= 1.0f;
    const std::uint8_t bytes[3] = {toByte(colour.r), toByte(colour.g), toByte(colour.b)};
    // Along a row each edge function falls or rises linearly in x: the span
    // where all three can be inside is found first (widened by a pixel
    // against rounding), and only its pixels are tested exactly.
    const ScreenPoint* edges[3][2] = {{&b, &c}, {&c, &a}, {&a, &b}};
    for (int y = y0; y <= y1; ++y) {
        const double py = y + 0.5;
        double from = x0, to = x1;
        for (const auto& e : edges) {
            const ScreenPoint &p = *e[0], &q = *e[1];
            const double dy = q.y - p.y;
            // w(px) = (q.x - p.x) (py - p.y) - dy (px - p.x), inside where w >= 0.
            const double w0 = (q.x - p.x) * (py - p.y) + dy * p.x;
            if (dy > 0.0)
                to = std::min(to, std::floor(w0 / dy - 0.5) + 1.0);
            else if (dy < 0.0)
                from = std::max(from, std::ceil(w0 / dy - 0.5) - 1.0);
            else if (w0 < 0.0)
                from = to + 1.0;
        }
        if (!(from <= to))
            continue;
        const size_t row = static_cast<size_t>(y) * m_image.width;
        for (int x = static_cast<int>(from); x <= static_cast<int>(to); ++x) {
            const double px = x + 0.5;
            const double wa = edge(b.x, b.y, c.x, c.y, px, py);
            const double wb = edge(c.x, c.y, a.x, a.y, px, py);
            const double wc = edge(a.x, a.y, b.x, b.y, px, py);
            if (!inside(wa, tlA) || !inside(wb, tlB) || !inside(wc, tlC))
                continue;
            const double inv = (wa * a.inverseDepth + wb * b.inverseDepth + wc * c.inverseDepth) / area;
            float& depth = m_depth[row + static_cast<size_t>(x)];
            if (!(inv > depth))
                continue;
            depth = static_cast<float>(inv);
            if (opaque) {
                std::uint8_t* out = &m_image.pixels[(row + static_cast<size_t>(x)) * 3];
                out[0] = bytes[0];
                out[1] = bytes[1];
                out[2] = bytes[2];
            } else {
                plot(x, y, colour);
            }
        }
    }
}

void Rasterizer::overlay(int x, int y, double inverseDepth, const Rgba& colour, int brush)
{
    const int half = (brush - 1) / 2;
    for (int j = y - half; j < y - half + brush; ++j) {
        if (j < 0 || j >= height())
            continue;
        for (int i = x - half; i < x - half + brush; ++i) {
            if (i < 0 || i >= width())
                continue;
            const float depth = m_depth[static_cast<size_t>(j) * m_image.width + i];
            if (inverseDepth < depth * (1.0 - kOverlaySlack))
                continue;
            plot(i, j, colour);
        }
    }
}

void Rasterizer::drawLine(const ScreenPoint& from, const ScreenPoint& to, const Rgba& colour, double width)
{
    if (!std::isfinite(from.x + from.y + from.inverseDepth + to.x + to.y + to.inverseDepth))
        return;
    ScreenPoint a = from, b = to;
    // Only the part on the picture (and the brush's reach) is stepped along.
    const double reach = width + 1.0;
    if (!clipSegment(a, b, -reach, -reach, this->width() + reach, height() + reach))
        return;
    const int brush = std::max(1, static_cast<int>(std::lround(width)));
    const double dx = b.x - a.x, dy = b.y - a.y;
    const int steps = std::max(1, static_cast<int>(std::ceil(std::max(std::fabs(dx), std::fabs(dy)))));
    for (int s = 0; s <= steps; ++s) {
        const double t = static_cast<double>(s) / steps;
        overlay(static_cast<int>(std::floor(a.x + dx * t)), static_cast<int>(std::floor(a.y + dy * t)),
                a.inverseDepth + (b.inverseDepth - a.inverseDepth) * t, colour, brush);
    }
}

void Rasterizer::drawPoint(const ScreenPoint& p, const Rgba& colour, double size)
{
    if (!(p.x > -size - 1.0 && p.x < width() + size + 1.0 && p.y > -size - 1.0 && p.y < height() + size + 1.0))
        return;
    const int brush = std::max(1, static_cast<int>(std::lround(size)));
    overlay(static_cast<int>(std::floor(p.x)), static_cast<int>(std::floor(p.y)), p.inverseDepth, colour, brush);
}

}  // namespace zykhost
