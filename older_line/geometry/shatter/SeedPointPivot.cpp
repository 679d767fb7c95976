// Where an older generator with a pivot starts: the pivot itself when it lies
// in the fitted box (the older, world-axis pointInBox), otherwise the box
// centre.
#include "geometry/queries/PointInBox.h"
#include "geometry/shatter/SeedPointFrame.h"

Mgc::MgcVector3 SeedPointFrame::placePivot(const Mgc::MgcVector3& pivot) const
{
    return pointInBox(pivot, box_) ? pivot : box_.center;
}
