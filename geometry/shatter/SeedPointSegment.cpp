// The nearest point of a segment, shared by the path generators of both lines.
#include "geometry/shatter/SeedPointGenerators.h"

using Mgc::MgcVector3;

double closestPointOnSegment(const MgcVector3& p, const MgcVector3& a, const MgcVector3& b, MgcVector3& offset)
{
    const MgcVector3 d = b - a;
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
