/*
 * Pulls a requested position or orientation back onto the ball spanned by two states when it lies
 * outside, testing squared lengths first.
 */
#include "engine/bodies/SweptBall.h"

#include <cmath>

using Mgc::MgcVector3;
using Mgc::Quaternion;

MgcVector3 limitToSweptBall(const MgcVector3& target, const MgcVector3& last, const MgcVector3& current, double factor)
{
    const MgcVector3 mid = (last + current) / 2.0;
    // Along one axis, with last 0, current 2 and factor 1, a target at 5 comes back as 2.
    const double r2 = (current - mid).SquaredLength() * factor;
    if ((target - mid).SquaredLength() > r2) {
        MgcVector3 u = target - mid;
        u.Unitize(MgcVector3::UNITIZE_TOLERANCE);
        return mid + u * std::sqrt(r2);
    }
    return target;
}

Quaternion limitToSweptBall(const Quaternion& target, const Quaternion& last, const Quaternion& current)
{
    const Quaternion mid = (current + last) * 0.5;
    const double r2 = (current - mid).SquaredLength();
    const Quaternion away = target - mid;
    if (away.SquaredLength() > r2) {
        return mid + away * (std::sqrt(r2) / away.Length());
    }
    return target;
}
