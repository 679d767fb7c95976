#pragma once
// The planar hull of a point list asked for again and again while the list
// loses runs of points (a polygon cut down diagonal by diagonal). Every call
// gives exactly what convexHull2D gives for the same arguments; the sort is
// skipped when the new list is the last one with one run of points taken
// out, the normal is the same and the frame (the first two consecutive
// points more than the coincidence distance apart) is made of the same two
// points.
//
// Why that is exact: each projection is a function of its point, U and V
// alone, and U and V are functions of the frame's two points and the
// normal; so the kept points project bit for bit as before, and the old
// sorted order with the taken points left out (input indices renumbered,
// which keeps their order) is a sort of the new projections. Sorts differ
// only in the order of projections that compare equal; such projections are
// equal in value (they can differ only in the sign of a zero), the chain's
// arithmetic and comparisons give the same decisions on values that are
// equal, and the mapping back looks at every sorted point whose x lies
// within the coincidence distance (a contiguous run wherever the hull point
// sits in its tie), taking the least input index among those near enough.
// So the hull, as input indices, does not depend on the order within ties.

#include <cstddef>
#include <vector>

#include "geometry/math/MgcVector3.h"
#include "geometry/queries/ConvexHull2D.h"
#include "geometry/queries/RecordedHullChain.h"

class ShrinkingHull2D {
public:
    // convexHull2D(points, count, normal, ...) into `hull`: its entries, the
    // list emptied for a result of 0.
    void compute(const Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& normal, std::vector<int>& hull);

    // The same for a caller that knows the list is the last one with
    // `removed` points taken out after the first `prefix` (each point left
    // the same value as before): the lists are not compared. Any other call
    // (nothing kept, another normal or frame, counts that do not fit) is
    // compute's. With `keepFresh` false a call that has to sort keeps
    // nothing (the next call sorts): for a caller that expects the next
    // list to need a sort of its own, the room and the chain's steps are
    // then not written for nothing.
    void computeWithout(const Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& normal, unsigned prefix,
                        unsigned removed, std::vector<int>& hull, bool keepFresh = true);

    // Forgets the kept list (the next call sorts), giving its room back when
    // it is larger than `keptRoom` entries.
    void forget(std::size_t keptRoom);

    // The most entries any of its kept lists (its own and the chain's) has
    // room for.
    std::size_t room() const;

    // Sorts skipped so far (calls that reused the last sorted projection).
    unsigned long long reused() const { return reused_; }

    // Whether the last call reused the sorted projection of the call before
    // it, and then which points its list lost: the list was the one before
    // with removedCount() points taken out after the first keptPrefix().
    bool lastReused() const { return lastReused_; }
    unsigned keptPrefix() const { return keptPrefix_; }
    unsigned removedCount() const { return removedCount_; }

private:
    // True, with `sorted_` filtered, when the list is the kept one with one
    // run taken out and the frame and normal are unchanged.
    bool reuseFor(const Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& normal);
    // Whether the kept list can serve `count` points with this normal: the
    // frame's two points and the normal unchanged.
    bool sameFrame(const Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& normal) const;
    // Takes the run out of the kept list and its sorted projection.
    void dropRun(unsigned prefix, unsigned removed);
    // The hull of the sorted projection, after a reuse or a fresh sort
    // (kept for the next call when `keepFresh`).
    void finish(const Mgc::MgcVector3* points, unsigned count, const Mgc::MgcVector3& normal, std::vector<int>& hull,
                bool keepFresh = true);

    ProjectedPoints2D sorted_;
    RecordedHullChain chain_;              // the chain's steps over sorted_
    std::vector<Mgc::MgcVector3> points_;  // the list sorted_ was made from
    // By sorted place, the input index its hull entry maps back to (-1:
    // not looked up yet). It is the least input index among the points
    // near the place's projection, so taking points out keeps it
    // (renumbered) unless it was one of them.
    std::vector<int> mapped_;
    // Room for the chain's output, kept between calls and only grown, so
    // that no call fills a list of `count` entries it mostly does not use
    // (entries past the last call's are stale).
    std::vector<int> chainOut_;
    Mgc::MgcVector3 normal_;
    bool valid_ = false;
    bool lastReused_ = false;
    unsigned keptPrefix_ = 0;
    unsigned removedCount_ = 0;
    // The first and last sorted places the last dropped run held.
    unsigned droppedFirst_ = 0;
    unsigned droppedLast_ = 0;
    unsigned long long reused_ = 0;
};
