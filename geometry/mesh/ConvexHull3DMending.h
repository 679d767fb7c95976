#pragma once
// A second build for hulls whose first build came out unsound.
//
// The standard rules of the hull build decide a few things within margins
// of the distance tolerance: a face counts as seen from a point up to the
// tolerance's angle behind it, a new face is turned by an interior point
// lying more than the tolerance's share of its distance behind it, and a
// pending point in front of no face by more than the tolerance is dropped.
// On thin point sets (slabs a few tolerances thick, needles, tight clusters,
// lattices jittered by about the tolerance) those margins span the whole
// hull, and the result can be open or leave points far outside. The build
// notes the close calls of the first two kinds (HullBuilder::metCloseCall:
// a face turned within the margin, or coned from behind so that the new
// faces fold against a neighbour); a dropped pending point is not noted, so
// a result whose only flaw comes from one is returned unchecked. Only after
// a close call is the result checked, and an unsound one is built again by the
// strict rules (HullRules::Strict): first with the coplanar merge, then
// without it. A second build is taken only when it is sound and spans a
// volume, and, where the first build gave no hull, is thicker than the
// tolerance across every face (a set flat within the tolerance keeps its
// null). Any other case keeps the first result (but for memory running out,
// see mendedHull), so no hull comes out worse than the standard rules make
// it, and every sound one is exactly theirs.

#include <cstdint>
#include <new>

#include "geometry/math/Constants.h"
#include "geometry/math/MgcVector3.h"
#include "geometry/mesh/ConvexHull3DBuilder.h"
#include "geometry/mesh/ConvexHull3DSoundness.h"

class ZYKmesh;
class ZYK_DFmesh;

namespace convex_hull {

// The most points whose hull is checked (and built again when unsound).
// The check costs up to O(points x faces): its tree of point boxes passes
// over most pairs, but on 4,096 points of a sphere it still costs about
// half a build (a thin needle's, about a third), and the share grows with
// the points. A larger set's first result is returned unchecked.
constexpr uint32_t kMostCheckedHullPoints = 4096;

// How one build of a hull runs.
struct HullAttempt {
    HullRules rules = HullRules::Standard;
    bool merge = true;  // whether nearly coplanar faces are merged
};

// Frees a hull (null is fine).
void discardHull(ZYKmesh* hull);
void discardHull(ZYK_DFmesh* hull);

// What one build tells of itself besides its result.
struct HullBuildNotes {
    bool closeCall = false;    // the build met a close call (HullBuilder::metCloseCall)
    bool outOfMemory = false;  // its result is null because memory ran out
};

// The hull of `count` points (null for a set too small or too wide for the
// distance tolerances, see hullToleranceScale): `build(points, count, scale,
// attempt, notes)` makes one (a new Mesh or null; it must not throw) and
// fills in its notes. The first build runs by the standard
// rules; see the top of this file for when it is built again. Never
// throws. Memory running out while the first result is checked or built
// again gives null (as it does in the first build), unless the first result
// was found sound already.
template <class Mesh, class Build>
Mesh* mendedHull(const Mgc::MgcVector3* points, uint32_t count, Build build) noexcept
{
    const double scale = hullToleranceScale(points, count);
    if (scale < 0.0)
        return nullptr;
    HullBuildNotes notes;
    Mesh* first = build(points, count, scale, HullAttempt{}, notes);
    if (!notes.closeCall || count > kMostCheckedHullPoints)
        return first;
    Mesh* again = nullptr;
    bool outOfMemory = false;
    try {
        if (first != nullptr && isSoundHull(*first, points, count))
            return first;
        for (const bool merge : {true, false}) {
            HullBuildNotes againNotes;
            again = build(points, count, scale, HullAttempt{HullRules::Strict, merge}, againNotes);
            outOfMemory = outOfMemory || againNotes.outOfMemory;
            // Where the first build found no hull, points flat within the
            // tolerance keep that answer: the rebuild must be thick across
            // every face, not only span a volume.
            const double tolerance = zyk::kTolerance * scale;
            if (again != nullptr &&
                (first != nullptr ? spansVolume(*again, tolerance) : thickAcrossEveryFace(*again, tolerance)) &&
                isSoundHull(*again, points, count)) {
                discardHull(first);
                return again;
            }
            discardHull(again);
            again = nullptr;
        }
    } catch (const std::bad_alloc&) {
        discardHull(again);
        outOfMemory = true;
    }
    if (outOfMemory) {
        discardHull(first);
        return nullptr;
    }
    return first;
}

}  // namespace convex_hull
