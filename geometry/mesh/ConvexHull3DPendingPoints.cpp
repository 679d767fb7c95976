// The bookkeeping behind both point choices of the hull builder: for every
// pending point the first face (in list order) it lies in front of, kept up
// to date as faces come and go, and the best point by the choice rule.
//
// Faces never move in the list and new faces are pushed in front of all old
// ones, so the first face in front of a point is either a face made since
// its last scan, or its cached face while that is alive, or else the first
// face behind the cached one: the same answer as a full rescan, found from a
// short scan. After a step only the points whose cached face died and the
// points a k-d tree finds possibly in front of a new face are looked at
// again; the others keep their face and key. Every filter is conservative
// and the exact tests decide, so the hull is the one the rule gives.
//
// The two rules read the same bookkeeping:
//  * highest score: the key of a point is its projection on the normal of
//    its first face; the greatest key (then the highest index) is added.
//    Points in front of no face are inside the hull and dropped for good.
//  * per face: the first face in list order that any pending point lies in
//    front of is the newest face that is some point's first face, so the
//    key is that face's stamp; of the points whose first face it is, the
//    one with the largest projection on its normal (then the highest index)
//    is added. That point is the largest projection over all pending points
//    too, since every point with a projection as large lies in front of the
//    face. Points in front of no face are never dropped.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "geometry/mesh/ConvexHull3DBestPoint.h"
#include "geometry/mesh/ConvexHull3DBuilder.h"

namespace convex_hull {

void HullBuilder::insertPendingBy(const int32_t simplex[4], const MgcVector3& interior, ChoiceRule rule)
{
    const bool perFace = rule == ChoiceRule::PerFace;
    // Pending points: every input index but the four simplex points, from
    // index count-1 down to 0 (the order that breaks ties).
    std::vector<uint32_t> pending;
    pending.reserve(count_);
    for (uint32_t i = count_; i-- > 0;) {
        const int32_t ii = static_cast<int32_t>(i);
        if (ii != simplex[0] && ii != simplex[1] && ii != simplex[2] && ii != simplex[3])
            pending.push_back(i);
    }
    if (pending.empty())
        return;

    std::vector<int64_t> cached(count_, -1);  // first face (list order) each point lies in front of
    std::vector<char> isPending(count_, 0);
    for (uint32_t idx : pending)
        isPending[idx] = 1;
    PendingPointTree tree(points_, pending, count_ >= FaceNormalGrid::kFinePoints);
    std::vector<std::vector<uint32_t>> owners;  // by face stamp: points whose cache named it (some stale)
    owners.reserve(faces_.capacity());
    BestPointTree best(count_);

    auto drop = [&](uint32_t idx) {
        isPending[idx] = 0;
        tree.remove(idx);
        best.clear(idx);
    };
    auto settle = [&](uint32_t idx, int64_t f) {
        if (f < 0) {
            if (perFace) {
                cached[idx] = -1;
                best.clear(idx);
            } else {
                drop(idx);
            }
            return;
        }
        if (f == cached[idx])
            return;  // same face, same key
        cached[idx] = f;
        if (owners.size() <= static_cast<size_t>(f))
            owners.resize(faces_.size());
        owners[f].push_back(idx);
        best.set(idx, perFace ? static_cast<double>(f) : points_[idx].Dot(faces_[f].normal));
    };
    // The point to add next, or kNone.
    auto choose = [&]() -> uint32_t {
        const uint32_t top = best.best();
        if (!perFace || top == BestPointTree::kNone)
            return top;
        const int64_t face = cached[top];
        const MgcVector3& n = faces_[face].normal;
        uint32_t chosen = top;
        double chosenScore = points_[top].Dot(n);
        for (uint32_t idx : owners[face]) {
            if (!isPending[idx] || cached[idx] != face)
                continue;
            const double score = points_[idx].Dot(n);
            if (score > chosenScore || (score == chosenScore && idx > chosen)) {
                chosen = idx;
                chosenScore = score;
            }
        }
        return chosen;
    };

    int64_t top = static_cast<int64_t>(faces_.size());
    grid_ = std::make_unique<FaceNormalGrid>(FaceNormalGrid::sideFor(count_));
    grid_->reserve(faces_.capacity());
    for (uint32_t s = 0; s < faces_.size(); ++s)
        if (live(s))
            fileFace(s);
    gridActive_ = true;
    for (uint32_t idx : pending)
        settle(idx, firstFaceInFrontBelow(points_[idx], top));
    int64_t newFrom = top;  // faces with a stamp >= newFrom are new since the last scan

    std::vector<uint32_t> touched;
    std::vector<uint32_t> touchMark(count_, 0);
    uint32_t touchStamp = 0;
    std::vector<FacePlane> newPlanes;
    while (numVertices_ < count_) {
        const uint32_t chosen = choose();
        if (chosen == BestPointTree::kNone)
            break;
        drop(chosen);
        killed_.clear();
        logKills_ = true;
        const bool added = addPoint(points_[chosen], interior);
        logKills_ = false;
        if (!added)
            break;
        top = static_cast<int64_t>(faces_.size());

        // Only two kinds of point can change their first face: those whose
        // face just died, and those in front of a new face (new faces come
        // first in list order). Every other point keeps its face and key.
        ++touchStamp;
        touched.clear();
        auto touch = [&](uint32_t idx) {
            if (touchMark[idx] == touchStamp)
                return;
            touchMark[idx] = touchStamp;
            touched.push_back(idx);
        };
        for (uint32_t s : killed_) {
            if (static_cast<size_t>(s) >= owners.size())
                continue;
            for (uint32_t idx : owners[s])
                if (isPending[idx] && cached[idx] == static_cast<int64_t>(s))
                    touch(idx);
            std::vector<uint32_t>().swap(owners[s]);
        }
        newPlanes.clear();
        for (int64_t s = newFrom; s < top; ++s)
            if (live(static_cast<uint32_t>(s)))
                newPlanes.push_back(planes_[s]);
        tree.collectInFront(newPlanes, touch);
        // The order the touched points are settled in changes nothing: each
        // gets its own first face, and the best point is the same whatever
        // order the keys were set in.
        for (uint32_t idx : touched) {
            const MgcVector3& p = points_[idx];
            int64_t f = -1;
            for (int64_t s = top; s-- > newFrom;) {
                if (live(static_cast<uint32_t>(s)) && inFront(p, static_cast<uint32_t>(s))) {
                    f = s;
                    break;
                }
            }
            // A point in front of no face stays so: faces only die.
            if (f < 0 && cached[idx] >= 0)
                f = live(static_cast<uint32_t>(cached[idx])) ? cached[idx] : firstFaceInFrontBelow(p, cached[idx]);
            settle(idx, f);
        }
        newFrom = top;
    }
    gridActive_ = false;
    grid_.reset();
}

}  // namespace convex_hull
