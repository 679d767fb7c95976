#pragma once

#include "geometry/math/MgcVector2.h"
#include "geometry/math/MgcVector3.h"

// Convex hull of points lying in one plane, by Andrew's monotone chain
// (A. M. Andrew 1979) on their projection onto a basis of the plane.
//
// The projection frame is U = the unit direction between the first two
// consecutive input points more than sqrt(1e-5) apart, V = U x normal. That
// frame is mirrored with respect to the normal: the hull, counter-clockwise
// in (x, y), runs clockwise about the normal.
//
// *indices receives a new int array of `count` entries (at least 3; release
// it with delete[]) holding the hull as input indices; the result is the number of
// entries used. With a spare place the list ends with its first entry
// repeated; callers treat it as cyclic and skip a step to an equal entry.
// Points within squared distance 1e-5 of an earlier one report that earlier
// index. Result 0 (and *indices untouched) when every consecutive pair of
// points lies within squared distance 1e-5, when count is 0, when a point is
// not finite, or when memory runs out.
unsigned convexHull2D(const Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& normal, int** indices);

// Monotone chain on points sorted by comparePoint2D, writing indices into the
// sorted array, never more than max(count, 3) of them: out needs room for
// that many. Starts at the point of least x (least y among those) and runs
// counter-clockwise; points on hull edges and repeated points are left out.
int monotoneChainHullIndices(const Mgc::MgcVector2* sorted, int count, int* out);

// The same writing copies of the hull points without a count limit: out needs
// room for count + 1 points and for at least three.
int monotoneChainHull(const Mgc::MgcVector2* sorted, int count, Mgc::MgcVector2* out);

// Sort order of the chain: x ascending, then y ascending; exact comparisons.
// 1 when a comes after b, -1 when before, 0 when equal.
int comparePoint2D(const Mgc::MgcVector2& a, const Mgc::MgcVector2& b);
