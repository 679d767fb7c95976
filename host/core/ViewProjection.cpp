/*
 * Turns world points into camera coordinates and hands filled or stroked shapes to a Rasterizer as
 * screen points. Callers convert with toCamera first, since the drawing methods take camera space.
 * Each of these tests depth against m_near before calling project, which divides by z unchecked.
 */
#include "host/core/ViewProjection.h"

#include <cmath>

namespace zykhost {

// The scale makes the angle span the width: 640 pixels at 90 degrees gives 320, so x / z = 1 lands
// at 320 + 320 = 640, the right edge.
ViewProjection::ViewProjection(const MPoint& eye, const MVector& right, const MVector& up, const MVector& view,
                               double angleOfView, int width, int height)
    : m_eye(eye), m_right(right), m_up(up), m_view(view), m_scale(0.5 * width / std::tan(0.5 * angleOfView)),
      m_cx(0.5 * width), m_cy(0.5 * height)
{}

MPoint ViewProjection::toCamera(const MPoint& world) const
{
    const MVector d = world - m_eye;
    return MPoint(d * m_right, d * m_up, d * m_view);
}

ScreenPoint ViewProjection::project(const MPoint& c) const
{
    const double inv = 1.0 / c.z;
    // Camera y points up while screen y grows downwards, hence the minus.
    return ScreenPoint{m_cx + m_scale * c.x * inv, m_cy - m_scale * c.y * inv, inv};
}

void ViewProjection::fillPolygon(Rasterizer& r, const std::vector<MPoint>& camera, const Rgba& colour) const
{
    if (camera.size() < 3)
        return;
    bool allAhead = true;
    for (const MPoint& p : camera)
        allAhead = allAhead && p.z >= m_near;
    std::vector<MPoint> clipped;
    const std::vector<MPoint>* poly = &camera;
    if (!allAhead) {
        // Sutherland-Hodgman against the near plane.
        for (size_t i = 0; i < camera.size(); ++i) {
            const MPoint& a = camera[i];
            const MPoint& b = camera[(i + 1) % camera.size()];
            const bool inA = a.z >= m_near, inB = b.z >= m_near;
            if (inA)
                clipped.push_back(a);
            if (inA != inB) {
                // The ends lie on different sides, so the divisor is never zero; depths -1 and 3
                // with near 1 give t = 2 / 4 = 0.5.
                const double t = (m_near - a.z) / (b.z - a.z);
                clipped.push_back(a + (b - a) * t);
            }
        }
        // A polygon wholly behind the plane leaves no corners; a triangle with one corner behind
        // leaves four, filled as two triangles.
        if (clipped.size() < 3)
            return;
        poly = &clipped;
    }
    const ScreenPoint first = project((*poly)[0]);
    ScreenPoint prev = project((*poly)[1]);
    for (size_t i = 2; i < poly->size(); ++i) {
        const ScreenPoint next = project((*poly)[i]);
        r.fillTriangle(first, prev, next, colour);
        prev = next;
    }
}

void ViewProjection::fillTriangle(Rasterizer& r, const MPoint& a, const MPoint& b, const MPoint& c,
                                  const Rgba& colour) const
{
    // The common case avoids building a vector.
    if (a.z >= m_near && b.z >= m_near && c.z >= m_near)
        r.fillTriangle(project(a), project(b), project(c), colour);
    else
        fillPolygon(r, {a, b, c}, colour);
}

void ViewProjection::drawLine(Rasterizer& r, const MPoint& a, const MPoint& b, const Rgba& colour, double width) const
{
    const bool inA = a.z >= m_near, inB = b.z >= m_near;
    if (!inA && !inB)
        return;
    MPoint from = a, to = b;
    if (inA != inB) {
        // Only the end behind the plane is replaced, keeping the line's direction.
        const MPoint cut = a + (b - a) * ((m_near - a.z) / (b.z - a.z));
        (inA ? to : from) = cut;
    }
    r.drawLine(project(from), project(to), colour, width);
}

MVector newellNormal(const std::vector<MPoint>& corners)
{
    MVector n;
    // Summing over every edge tolerates collinear corners; the unit square (0,0), (1,0), (1,1),
    // (0,1) gives z = 2.
    for (size_t i = 0; i < corners.size(); ++i) {
        const MPoint& p = corners[i];
        const MPoint& q = corners[(i + 1) % corners.size()];
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
    }
    return n;
}

void ViewProjection::drawPoint(Rasterizer& r, const MPoint& p, const Rgba& colour, double size) const
{
    // Only the centre's depth decides; a point is dropped whole, never cut.
    if (p.z >= m_near)
        r.drawPoint(project(p), colour, size);
}

}  // namespace zykhost
