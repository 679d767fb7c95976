#include "geometry/queries/SegmentCrossingScreen.h"

SegmentCrossingScreen::SegmentCrossingScreen(const Mgc::MgcVector3& a0, const Mgc::MgcVector3& a1) : a0_(a0)
{
    const Mgc::MgcVector3 a = a1 - a0;
    const double length = a.Length();
    active_ = length >= kShortest && length <= kLongest;
    if (active_)
        axis_ = a * (1.0 / length);
}
