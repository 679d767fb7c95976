#include "geometry/mesh/ConvexHull3DSoundness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace convex_hull {

using Mgc::MgcVector3;

namespace {

// Points per leaf box of the tree.
constexpr uint32_t kLeafPoints = 8;

// A box of the tree over points order[begin, end): its centre and half
// extents, and its two halves (none for a leaf).
struct PointBox {
    MgcVector3 centre;
    MgcVector3 half;
    uint32_t begin, end;
    int32_t lower = -1, upper = -1;
};

// Boxes over order[begin, end), each split at the median of its widest
// axis; returns the index of the box made.
int32_t makeBoxes(const MgcVector3* points, std::vector<uint32_t>& order, uint32_t begin, uint32_t end,
                  std::vector<PointBox>& boxes)
{
    MgcVector3 lo = points[order[begin]], hi = lo;
    for (uint32_t i = begin + 1; i < end; ++i) {
        const MgcVector3& p = points[order[i]];
        lo = MgcVector3(std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z));
        hi = MgcVector3(std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z));
    }
    const int32_t at = static_cast<int32_t>(boxes.size());
    boxes.push_back({(lo + hi) * 0.5, (hi - lo) * 0.5, begin, end});
    if (end - begin <= kLeafPoints)
        return at;
    const MgcVector3 size = hi - lo;
    const int axis = size.x >= size.y && size.x >= size.z ? 0 : size.y >= size.z ? 1 : 2;
    const uint32_t middle = begin + (end - begin) / 2;
    std::nth_element(order.begin() + begin, order.begin() + middle, order.begin() + end,
                     [&](uint32_t a, uint32_t b) { return points[a][axis] < points[b][axis]; });
    const int32_t lower = makeBoxes(points, order, begin, middle, boxes);
    const int32_t upper = makeBoxes(points, order, middle, end, boxes);
    boxes[at].lower = lower;
    boxes[at].upper = upper;
    return at;
}

}  // namespace

bool isClosedSurface(std::vector<uint64_t>& edges)
{
    if (edges.empty())
        return false;
    std::sort(edges.begin(), edges.end());
    for (size_t i = 0; i < edges.size(); ++i) {
        if (i + 1 < edges.size() && edges[i + 1] == edges[i])
            return false;  // run by two faces the same way
        const uint64_t reverse = (edges[i] << 32) | (edges[i] >> 32);
        if (!std::binary_search(edges.begin(), edges.end(), reverse))
            return false;
    }
    return true;
}

bool pointsWithinPlanes(const MgcVector3* points, uint32_t count, const std::vector<SoundnessPlane>& planes)
{
    if (count == 0)
        return true;
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i)
        order[i] = i;
    std::vector<PointBox> boxes;
    boxes.reserve(2 * (count / kLeafPoints + 1) + 1);
    makeBoxes(points, order, 0, count, boxes);
    const MgcVector3 size = boxes[0].half * 2.0;
    const double extent = std::max({size.x, size.y, size.z});
    const double reach = kSoundHullReach * extent;
    // A box is passed over when its farthest corner lies in front of the
    // plane by less than the reach, with a slack far above the rounding of
    // that bound (coordinates up to the set's distance from the origin).
    const MgcVector3& centre = boxes[0].centre;
    const double far = std::max({std::fabs(centre.x), std::fabs(centre.y), std::fabs(centre.z)}) + extent;
    const double passBelow = reach - 1e-10 * far;
    std::vector<int32_t> stack;
    for (const SoundnessPlane& plane : planes) {
        const MgcVector3& n = plane.normal;
        const MgcVector3 reachOf(std::fabs(n.x), std::fabs(n.y), std::fabs(n.z));
        stack.assign(1, 0);
        while (!stack.empty()) {
            const PointBox& box = boxes[stack.back()];
            stack.pop_back();
            if ((box.centre - plane.corner).Dot(n) + box.half.Dot(reachOf) <= passBelow)
                continue;
            if (box.lower < 0) {
                for (uint32_t i = box.begin; i < box.end; ++i)
                    if (!((points[order[i]] - plane.corner).Dot(n) <= reach))
                        return false;
                continue;
            }
            stack.push_back(box.lower);
            stack.push_back(box.upper);
        }
    }
    return true;
}

}  // namespace convex_hull
