#pragma once

#include <cstdint>

#include "geometry/math/MgcMatrix3.h"
#include "geometry/math/MgcVector3.h"

// The plain shape records of the engine. They are aggregates copied by value;
// the helpers below only compute the values the rest of the engine derives
// from them, so every caller measures a shape the same way.

// Oriented box: the points c + sum_k t_k * extents[k] * axis_k, t_k in [-1, 1].
// Column k of `axes` is the unit direction of axis k; the frame may be
// left-handed. `extents` are half extents (never negative).
struct ZYKbox {
    Mgc::MgcVector3 center;
    Mgc::MgcMatrix3 axes;
    double extents[3] = {0.0, 0.0, 0.0};
    // Travels with the box when it is copied; nothing in the engine gives it
    // a meaning.
    std::uint64_t reserved = 0;
};

// Capsule: the segment center -/+ (length/2) * axis swept by a sphere of
// `radius`. `axis` is a unit vector, or zero for a segment of length 1e-5 or
// less.
struct ZYKcapsule {
    Mgc::MgcVector3 center;
    Mgc::MgcVector3 axis;
    double length = 0.0;
    double radius = 0.0;
};

// Axis-aligned box between two corners; minimum <= maximum per component for
// a box made from points.
struct ZYKAAbox {
    Mgc::MgcVector3 minimum;
    Mgc::MgcVector3 maximum;
};

// Segments not longer than this get a zero capsule axis.
inline constexpr double kCapsuleMinAxisLength = 1e-5;

// --- ZYKbox -----------------------------------------------------------------
double boxBoundingRadius(const ZYKbox& box);  // |extents|
double boxVolume(const ZYKbox& box);          // 8 * e0 * e1 * e2

// --- ZYKcapsule -------------------------------------------------------------
// Capsule around the segment end0-end1 with the given radius.
ZYKcapsule capsuleFromEnds(const Mgc::MgcVector3& end0, const Mgc::MgcVector3& end1, double radius);
double capsuleBoundingRadius(const ZYKcapsule& capsule);  // length/2 + radius
// The collision layer's volume figure 4 * radius * length * radius; it is not
// the geometric volume of the capsule.
double capsuleVolumeFigure(const ZYKcapsule& capsule);
// The two extreme points center -/+ (length/2 + radius) * axis.
void capsuleExtremePoints(const ZYKcapsule& capsule, Mgc::MgcVector3& lowEnd, Mgc::MgcVector3& highEnd);

// --- ZYKAAbox ---------------------------------------------------------------
Mgc::MgcVector3 aaboxCenter(const ZYKAAbox& box);
Mgc::MgcVector3 aaboxHalfExtents(const ZYKAAbox& box);
double aaboxBoundingRadius(const ZYKAAbox& box);
double aaboxVolume(const ZYKAAbox& box);
// Moves the box so that its centre is `center`, keeping its half extents.
void aaboxMoveCenter(ZYKAAbox& box, const Mgc::MgcVector3& center);
