#include "geometry/queries/SegmentCrossingScreen.h"

SegmentCrossingScreen::SegmentCrossingScreen(const Mgc::MgcVector3& a0, const Mgc::MgcVector3& a1)
    : a0_(a0), a_(a1 - a0), a0OnA_(a0.Dot(a_)), a1OnA_(a1.Dot(a_))
{
    const double length = a_.Length();
    active_ = length >= kShortest && length <= kLongest;
    if (active_)
        axis_ = a_ * (1.0 / length);
    a0XY_ = DoublePair{a0_.x, a0_.y};
    axisXY_ = DoublePair{axis_.x, axis_.y};
}
