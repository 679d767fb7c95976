#pragma once
// Checks of the pending point tree's answers for the hull tests.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "geometry/mesh/ConvexHull3DSearch.h"

namespace support {

// Asks `tree` for the points in front of `planes`: every point lying in
// front of a plane must be reported once, with that plane named in its
// mask. Adds the number of such (point, plane) meets to `inFront`.
inline ::testing::AssertionResult namesEveryPlaneInFront(convex_hull::PendingPointTree& tree,
                                                         const std::vector<Mgc::MgcVector3>& points,
                                                         const std::vector<convex_hull::FacePlane>& planes,
                                                         std::size_t& inFront)
{
    std::vector<int> seen(points.size(), 0);
    std::vector<std::uint64_t> named(points.size(), 0);
    tree.collectInFrontOf(planes, [&](std::uint32_t i, std::uint64_t mask) {
        seen[i] += 1;
        named[i] = mask;
    });
    for (std::uint32_t i = 0; i < points.size(); ++i) {
        if (seen[i] > 1)
            return ::testing::AssertionFailure() << "point " << i << " reported " << seen[i] << " times";
        for (std::size_t k = 0; k < planes.size(); ++k) {
            if (!(points[i].Dot(planes[k].normal) > planes[k].frontLevel))
                continue;
            ++inFront;
            if (seen[i] != 1)
                return ::testing::AssertionFailure() << "point " << i << " in front of plane " << k << " not reported";
            if (((named[i] >> k) & 1u) != 1u)
                return ::testing::AssertionFailure() << "point " << i << " reported without plane " << k;
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace support
