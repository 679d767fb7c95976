/*
 * Derives centres, extents, volume figures and bounding radii from the plain shape records, and
 * builds capsules and moves axis-aligned boxes. Each function works from its arguments alone and
 * keeps no state; the sizes of an axis-aligned box come from aaboxHalfExtents.
 */
#include "geometry/mesh/ShapeRecords.h"

#include <cmath>

double boxBoundingRadius(const ZYKbox& box)
{
    const double e0 = box.extents[0];
    const double e1 = box.extents[1];
    const double e2 = box.extents[2];
    return std::sqrt(e0 * e0 + e1 * e1 + e2 * e2);
}

double boxVolume(const ZYKbox& box)
{
    return 8.0 * box.extents[0] * box.extents[1] * box.extents[2];
}

ZYKcapsule capsuleFromEnds(const Mgc::MgcVector3& end0, const Mgc::MgcVector3& end1, double radius)
{
    ZYKcapsule capsule;
    capsule.center = (end0 + end1) * 0.5;
    const Mgc::MgcVector3 along = end1 - end0;
    capsule.length = along.Length();
    // Dividing by a length near zero would give an unreliable direction, so a short segment gets a
    // zero axis but keeps its measured length.
    if (capsule.length > kCapsuleMinAxisLength) {
        capsule.axis = along * (1.0 / capsule.length);
    } else {
        capsule.axis = Mgc::MgcVector3(0.0, 0.0, 0.0);
    }
    capsule.radius = radius;
    return capsule;
}

double capsuleBoundingRadius(const ZYKcapsule& capsule)
{
    return capsule.length / 2.0 + capsule.radius;
}

double capsuleVolumeFigure(const ZYKcapsule& capsule)
{
    return 4.0 * capsule.radius * capsule.length * capsule.radius;
}

void capsuleExtremePoints(const ZYKcapsule& capsule, Mgc::MgcVector3& lowEnd, Mgc::MgcVector3& highEnd)
{
    // With a zero axis the reach is zero and both ends fall on the centre.
    const Mgc::MgcVector3 reach = capsule.axis * (capsule.length / 2.0 + capsule.radius);
    lowEnd = capsule.center - reach;
    highEnd = capsule.center + reach;
}

Mgc::MgcVector3 aaboxCenter(const ZYKAAbox& box)
{
    return (box.minimum + box.maximum) * 0.5;
}

Mgc::MgcVector3 aaboxHalfExtents(const ZYKAAbox& box)
{
    return (box.maximum - box.minimum) * 0.5;
}

double aaboxBoundingRadius(const ZYKAAbox& box)
{
    return aaboxHalfExtents(box).Length();
}

double aaboxVolume(const ZYKAAbox& box)
{
    const Mgc::MgcVector3 half = aaboxHalfExtents(box);
    return 8.0 * half[0] * half[1] * half[2];
}

void aaboxMoveCenter(ZYKAAbox& box, const Mgc::MgcVector3& center)
{
    // The half extents must be taken before minimum and maximum are overwritten.
    const Mgc::MgcVector3 half = aaboxHalfExtents(box);
    box.minimum = center - half;
    box.maximum = center + half;
}
