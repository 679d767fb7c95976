#pragma once

#include <utility>
#include <vector>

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

// The chain's turn test: twice the signed area of (a, b, c), positive when
// c lies left of a -> b.
inline double hullTurn2D(const Mgc::MgcVector2& a, const Mgc::MgcVector2& b, const Mgc::MgcVector2& c)
{
    return (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
}

// Sort order of the chain: x ascending, then y ascending; exact comparisons.
// 1 when a comes after b, -1 when before, 0 when equal.
int comparePoint2D(const Mgc::MgcVector2& a, const Mgc::MgcVector2& b);

// The two steps of convexHull2D, for callers that keep the sorted projection
// between hulls (ShrinkingHull2D).
//
// `projected` holds the projections of the input points sorted by
// comparePoint2D, and `inputs` the input index of each; `order` and `merged`
// are the sort's room (projections paired with indices), not kept up to
// date after the sort. frameFirst and frameSecond are the two input points
// that fixed the frame.
struct ProjectedPoints2D {
    std::vector<Mgc::MgcVector2> projected;
    std::vector<unsigned> inputs;
    std::vector<std::pair<Mgc::MgcVector2, unsigned>> order;
    std::vector<std::pair<Mgc::MgcVector2, unsigned>> merged;
    Mgc::MgcVector3 frameFirst;
    Mgc::MgcVector3 frameSecond;
};

// Index of the first of the two consecutive points that fix the frame; at
// least count - 1 when there are none.
unsigned hullFrameStart(const Mgc::MgcVector3* points, unsigned count);

// Projects and sorts the points as convexHull2D does; false where it would
// give no hull before the chain (no frame, a point not finite, no memory).
bool projectAndSort2D(const Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& normal,
                      ProjectedPoints2D& out);

// The chain over a sorted projection and the mapping back to the first
// input point within the coincidence distance, as convexHull2D ends; hull
// needs room for max(count, 3) entries. Returns the number written.
int hullOfSorted2D(const ProjectedPoints2D& sorted, int* hull);

// Its second step: the `used` entries of the chain over sorted.projected,
// mapped back in place to input indices. Returns `used`.
int sortedHullToInputs(const ProjectedPoints2D& sorted, int* hull, int used);
