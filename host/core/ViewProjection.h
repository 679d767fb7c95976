#pragma once

#include "host/MPoint.h"
#include "host/MVector.h"
#include "host/core/Rasterizer.h"

#include <vector>

namespace zykhost {

// A pinhole camera's view of the world onto a Rasterizer: world points go
// to the camera's space (x right, y up, z the distance ahead along the
// view), are clipped against the near plane z = near, and are projected
// with a horizontal angle of view over the picture's width (square pixels).
class ViewProjection {
public:
    // `right`, `up` and `view` must be unit length and perpendicular;
    // `angleOfView` is in radians, inside (0, pi).
    ViewProjection(const MPoint& eye, const MVector& right, const MVector& up, const MVector& view, double angleOfView,
                   int width, int height);

    MPoint toCamera(const MPoint& world) const;
    // Near plane distance; primitives are cut where they cross it.
    void setNearPlane(double distance) { m_near = distance; }
    double nearPlane() const { return m_near; }
    // A camera-space point ahead of the near plane on the picture.
    ScreenPoint project(const MPoint& camera) const;

    // Primitives given in camera space. A polygon is filled as a fan, so
    // it must be convex (as GL polygons are).
    void fillPolygon(Rasterizer& r, const std::vector<MPoint>& camera, const Rgba& colour) const;
    void fillTriangle(Rasterizer& r, const MPoint& a, const MPoint& b, const MPoint& c, const Rgba& colour) const;
    void drawLine(Rasterizer& r, const MPoint& a, const MPoint& b, const Rgba& colour, double width) const;
    void drawPoint(Rasterizer& r, const MPoint& p, const Rgba& colour, double size) const;

private:
    MPoint m_eye;
    MVector m_right, m_up, m_view;
    double m_scale;  // pixels per unit of x / z
    double m_cx, m_cy;
    double m_near = 1e-6;
};

// Newell's normal of a polygon's corners, not normalised: its length is
// twice the area; it points to where the corners turn counter-clockwise.
MVector newellNormal(const std::vector<MPoint>& corners);

}  // namespace zykhost
