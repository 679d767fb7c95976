/*
 * Compares a point with an oriented box, one world coordinate at a time.
 */
#include "geometry/queries/PointInBox.h"

using Mgc::MgcVector3;

bool pointInBox(const MgcVector3& p, const ZYKbox& box)
{
    const MgcVector3 a = box.axes * MgcVector3(box.extents[0], box.extents[1], box.extents[2]);
    // The negated form makes a NaN coordinate fail.
    for (int k = 0; k < 3; ++k)
        if (!(box.center[k] - a[k] <= p[k] && p[k] <= box.center[k] + a[k]))
            return false;
    return true;
}
