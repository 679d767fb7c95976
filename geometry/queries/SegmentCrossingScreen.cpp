/*
 * Readies segment A for repeated looks, and decides the balls of segments that the header's
 * distance bounds leave open by using their shared direction.
 */
#include "geometry/queries/SegmentCrossingScreen.h"

SegmentCrossingScreen::SegmentCrossingScreen(const Mgc::MgcVector3& a0, const Mgc::MgcVector3& a1)
    : a0XY_{a0.x, a0.y}, a0Z_(a0.z), a0Lanes_{splatPair(a0.x), splatPair(a0.y), splatPair(a0.z)}, a_(a1 - a0),
      a0OnA_(a0.Dot(a_)), a1OnA_(a1.Dot(a_))
{
    const double length = a_.Length();
    length_ = length;
    // A length that is not a number fails both comparisons, so the screen stays inactive and the
    // axis keeps its zeros.
    active_ = length >= kShortest && length <= kLongest;
    if (active_) {
        parallelLean_ = kToleranceRoot / length * (1.0 + kRelativeSlack);
        const Mgc::MgcVector3 axis = a_ * (1.0 / length);
        axisXY_ = DoublePair{axis.x, axis.y};
        axisZ_ = axis.z;
        axisLanes_[0] = splatPair(axis.x);
        axisLanes_[1] = splatPair(axis.y);
        axisLanes_[2] = splatPair(axis.z);
    }
}

bool SegmentCrossingScreen::bundleClearlyApart(const Mgc::MgcVector3& c, double r, double distanceSq,
                                               const Bundle& bundle) const
{
    const Mgc::MgcVector3 axis(axisXY_[0], axisXY_[1], axisZ_);
    const double turn = axis.Cross(bundle.axis).Length();
    const Mgc::MgcVector3 offset = bundle.anchor - Mgc::MgcVector3(a0XY_[0], a0XY_[1], a0Z_);
    // An end lies at most |c - anchor| + r along the bundle's line from its anchor, and drifts
    // from A's line by at most turn per unit of that.
    const double nearLine = (offset.Cross(axis).Length() + ((c - bundle.anchor).Length() + r) * turn +
                             bundle.thickness) *
                                (1.0 + kRelativeSlack) +
                            kBallSlack;
    const double crossSq = 4.0 * length_ * length_ * nearLine * nearLine * (1.0 + kRelativeSlack);
    if (crossSq < kParallelShare * zyk::kTolerance)
        return true;  // every segment parallel: the parallel margin decides
    const double sine = turn - bundle.spread - kDirectionSlack;
    // Negated so that a bound that is not a number also decides nothing; the default bundle's
    // infinite spread ends here.
    if (!(sine > 0.0))
        return false;
    // With sine 0.1 the ball must clear A by about 0.126, whatever the segments' lengths.
    const double crossing = 4.0 * kToleranceRoot / sine * (1.0 + kRelativeSlack) + kPlaneSlack + kBallSlack;
    return distanceSq > (r + crossing) * (r + crossing);
}
