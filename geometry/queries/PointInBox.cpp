/*
 * Projects the point's offset from the centre onto each box axis and rejects at the first one
 * outside.
 */
#include "geometry/queries/PointInBox.h"

using Mgc::MgcVector3;

bool pointInBox(const MgcVector3& p, const ZYKbox& box, double tolerance)
{
    MgcVector3 d = p - box.center;
    for (int i = 0; i < 3; ++i) {
        double x = box.axes.GetColumn(i).Dot(d);
        double h = box.extents[i];
        if (x + tolerance < -h || x - tolerance > h)
            return false;
    }
    return true;
}
