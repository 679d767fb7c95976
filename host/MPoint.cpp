/*
 * Applies matrices to homogeneous points, compares and measures them, and brings them back to w =
 * 1; only cartesianize changes the point itself.
 */
#include "host/MPoint.h"

#include "host/MFloatPoint.h"
#include "host/MMatrix.h"

#include <cmath>

const MPoint MPoint::origin(0, 0, 0, 1);

MPoint::MPoint(const MFloatPoint& p) : x(p.x), y(p.y), z(p.z), w(p.w) {}

MPoint MPoint::operator*(const MMatrix& m) const
{
    // Collected in a separate point because every component of the result reads all four old ones.
    MPoint r;
    for (int c = 0; c < 4; ++c)
        r[c] = x * m(0, c) + y * m(1, c) + z * m(2, c) + w * m(3, c);
    return r;
}

bool MPoint::isEquivalent(const MPoint& o, double tolerance) const
{
    // Tested per component, w included, so points equal only after cartesianize differ here.
    return std::fabs(x - o.x) <= tolerance && std::fabs(y - o.y) <= tolerance && std::fabs(z - o.z) <= tolerance &&
           std::fabs(w - o.w) <= tolerance;
}

double MPoint::distanceTo(const MPoint& o) const
{
    return (*this - o).length();
}

MPoint& MPoint::cartesianize()
{
    if (w != 0.0 && w != 1.0) {
        x /= w;
        y /= w;
        z /= w;
        w = 1.0;
    }
    return *this;
}
