// The point choice of convexHull3D: which pending point joins the hull
// next (see the ordering rules in ConvexHull3D.cpp). The older line has its
// own choice in the file of the same name.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <queue>
#include <vector>

#include "geometry/mesh/ConvexHull3DBuilder.h"

namespace convex_hull {

void HullBuilder::insertPending(const int32_t simplex[4], const MgcVector3& interior)
{
    // Pending points: every input index but the four simplex points. The
    // list order of the rule (from index count-1 down to 0) makes the higher
    // index win a tie of scores.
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
    PendingPointTree tree(points_, pending);
    std::vector<std::vector<uint32_t>> owners;  // by face stamp: points whose cache named it (some stale)
    std::vector<uint32_t> version(count_, 0);
    // Best pending point: highest score, then highest index. Entries whose
    // version is old are skipped when they come up.
    std::priority_queue<ScoredPoint> best;

    auto drop = [&](uint32_t idx) {
        isPending[idx] = 0;
        tree.remove(idx);
    };
    auto settle = [&](uint32_t idx, int64_t f) {
        if (f < 0) {  // inside the current hull: dropped for good
            drop(idx);
            return;
        }
        if (f == cached[idx])
            return;  // same face, same score
        cached[idx] = f;
        if (owners.size() <= static_cast<size_t>(f))
            owners.resize(faces_.size());
        owners[f].push_back(idx);
        best.push({points_[idx].Dot(faces_[f].normal), idx, ++version[idx]});
    };

    int64_t top = static_cast<int64_t>(faces_.size());
    if (count_ >= FaceNormalGrid::kMinPoints) {
        grid_ = std::make_unique<FaceNormalGrid>();
        for (uint32_t s = 0; s < faces_.size(); ++s)
            if (live(s))
                fileFace(s);
        gridActive_ = true;
    }
    for (uint32_t idx : pending)
        settle(idx, firstFaceInFrontBelow(points_[idx], top));
    int64_t newFrom = top;  // faces with a stamp >= newFrom are new since the last scan

    std::vector<uint32_t> touched;
    std::vector<uint32_t> touchMark(count_, 0);
    uint32_t touchStamp = 0;
    std::vector<FacePlane> newPlanes;
    while (true) {
        while (!best.empty() && (!isPending[best.top().index] || best.top().version != version[best.top().index]))
            best.pop();
        if (best.empty() || numVertices_ >= count_)
            break;
        const uint32_t chosen = best.top().index;
        best.pop();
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
        // first in list order). Every other point keeps its face and score.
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
        // Ascending index keeps the work independent of the tree's layout.
        std::sort(touched.begin(), touched.end());
        for (uint32_t idx : touched) {
            const MgcVector3& p = points_[idx];
            int64_t f = -1;
            for (int64_t s = top; s-- > newFrom;) {
                if (live(static_cast<uint32_t>(s)) && inFront(p, static_cast<uint32_t>(s))) {
                    f = s;
                    break;
                }
            }
            if (f < 0)
                f = live(static_cast<uint32_t>(cached[idx])) ? cached[idx] : firstFaceInFrontBelow(p, cached[idx]);
            settle(idx, f);
        }
        newFrom = top;
    }
    gridActive_ = false;
    grid_.reset();
}

}  // namespace convex_hull
