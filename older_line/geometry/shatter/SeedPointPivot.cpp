// Where an older generator with a pivot starts: the pivot itself when it lies
// in the fitted box, otherwise the box centre.
#include "geometry/mesh/ShapeRecords.h"
#include "geometry/shatter/SeedPointFrame.h"

namespace {

// The older containment test: per world axis k, within centre_k -+ a_k with
// a = R e (the axes times the half extents), bounds included and without a
// tolerance. A box turned so that a component of a is negative holds no
// point at all, its centre included.
bool insideWorldAxisBounds(const Mgc::MgcVector3& p, const ZYKbox& box)
{
    const Mgc::MgcVector3 a = box.axes * Mgc::MgcVector3(box.extents[0], box.extents[1], box.extents[2]);
    for (int k = 0; k < 3; ++k)
        if (!(box.center[k] - a[k] <= p[k] && p[k] <= box.center[k] + a[k]))
            return false;
    return true;
}

}  // namespace

Mgc::MgcVector3 SeedPointFrame::placePivot(const Mgc::MgcVector3& pivot) const
{
    return insideWorldAxisBounds(pivot, box_) ? pivot : box_.center;
}
