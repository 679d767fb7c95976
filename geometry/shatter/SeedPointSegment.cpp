// The nearest point of a segment and of a polyline, shared by the path
// generators of both lines.
#include "geometry/math/Constants.h"
#include "geometry/shatter/SeedPointFrame.h"
#include "geometry/shatter/SeedPointGenerators.h"

using Mgc::MgcVector3;

double closestPointOnSegment(const MgcVector3& p, const MgcVector3& a, const MgcVector3& b, MgcVector3& offset)
{
    const MgcVector3 d = b - a;
    // u places the foot of p on the line, 0 at a and 1 at b. For a = (0,0,0), b = (10,0,0) and p =
    // (12,3,0) it is 1.2, so q is b, offset is (-2,-3,0) and 13 is returned.
    const double u = (p - a).Dot(d) / d.Dot(d);
    MgcVector3 q;
    if (u < 0.0)
        q = a;
    else if (u > 1.0)
        q = b;
    else
        q = a + d * u;
    offset = q - p;
    return offset.SquaredLength();
}

MgcVector3 offsetToPolyline(const MgcVector3& p, const MgcVector3* polyline, unsigned count)
{
    MgcVector3 offset;
    double best = zyk::kFloatMax;
    for (unsigned i = 0; i + 1 < count; ++i) {
        MgcVector3 candidate;
        const double d2 = closestPointOnSegment(p, polyline[i], polyline[i + 1], candidate);
        // Strictly less: on a tie the earlier segment wins, and a NaN distance is skipped.
        if (d2 < best) {
            best = d2;
            offset = candidate;
        }
    }
    return offset;
}
