// Hulls of thin point sets whose first build comes out unsound are built
// again by the strict rules: the result is sound, and running out of memory
// on the way gives either no hull or a sound one, never an exception or a
// leak.

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <thread>
#include <vector>

#include "geometry/mesh/ConvexHull3D.h"
#include "geometry/mesh/ZYK_DFmesh.h"
#include "geometry/mesh/ZYKmesh.h"
#include "support/HeapCounter.h"
#include "support/HullPointSets.h"
#include "support/MeshFacts.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;

namespace {

struct ThinCase {
    std::string name;
    std::vector<MgcVector3> points;
};

// Sets whose first build leaves points far outside or the surface open, in
// both forms.
std::vector<ThinCase> thinCases()
{
    return {
        {"8 clusters 2e-5 wide, 37 times larger", support::scaledPoints(support::clusterPoints(20, 1, 8, 1e-5), 37.0)},
        {"slab 3e-5 thick, a thousandth as large", support::scaledPoints(support::slabPoints(20, 2, 3e-5), 1e-3)},
    };
}

void destroyHull(ZYKmesh* hull)
{
    destroyMesh(&hull);
}

void destroyHull(ZYK_DFmesh* hull)
{
    destroyDFMesh(&hull);
}

// Closed, and every point within 1e-4 of the set's width of the inside.
template <class Mesh>
bool holdsEveryPoint(const Mesh& hull, const std::vector<MgcVector3>& points)
{
    return support::isClosed(hull) &&
           support::worstHeightAboveFaces(hull, points) <= 1e-4 * support::widestExtent(points);
}

// Runs `build` (returning a new hull or null) with allocation k = 1, 2, ...
// failing, each on a thread of its own (whose first build allocates its
// workspace), until a build runs without reaching k. Every build returns
// without throwing, null or a hull that holds every point.
template <class Build>
void failEachAllocation(const ThinCase& c, Build build)
{
    bool reached = true;
    for (long k = 1; reached && k < 100000; ++k) {
        bool threw = false, sound = true, gotHull = false;
        std::thread([&] {
            heapcounter::failAllocationNumber(k);
            try {
                auto* hull = build();
                reached = heapcounter::stopFailing();
                gotHull = hull != nullptr;
                sound = hull == nullptr || holdsEveryPoint(*hull, c.points);
                destroyHull(hull);
            } catch (const std::bad_alloc&) {
                reached = heapcounter::stopFailing();
                threw = true;
            }
        }).join();
        EXPECT_FALSE(threw) << c.name << ", allocation " << k;
        EXPECT_TRUE(sound) << c.name << ", allocation " << k;
        if (!reached) {
            EXPECT_TRUE(gotHull) << c.name;
        }
    }
    EXPECT_FALSE(reached) << c.name;
}

}  // namespace

TEST(ConvexHull3DMending, ThinSetsWhoseFirstBuildIsUnsoundGetASoundHullInBothForms)
{
    for (const ThinCase& c : thinCases()) {
        const uint32_t n = static_cast<uint32_t>(c.points.size());
        support::MeshPtr h(convexHull3D(c.points.data(), n));
        ASSERT_NE(h.get(), nullptr) << c.name;
        EXPECT_TRUE(holdsEveryPoint(*h, c.points)) << c.name;
        support::DFMeshPtr d(convexHull3DDF(c.points.data(), n));
        ASSERT_NE(d.get(), nullptr) << c.name;
        EXPECT_TRUE(holdsEveryPoint(*d, c.points)) << c.name;
    }
}

TEST(ConvexHull3DMending, RunningOutOfMemoryWhileMendingGivesNoHullOrASoundOne)
{
    for (const ThinCase& c : thinCases()) {
        const uint32_t n = static_cast<uint32_t>(c.points.size());
        failEachAllocation(c, [&] { return convexHull3D(c.points.data(), n); });
        failEachAllocation(c, [&] { return convexHull3DDF(c.points.data(), n); });
    }
}

// Nine points of a unit square whose heights lie within 5e-6, under the
// tolerance of a unit set (1e-5): they span no volume as far as the hull
// goes, so they get no hull, as before the second build existed, though a
// strict rebuild makes a tetrahedron of them (its side faces have corners
// well behind them; across its base it is 3e-6 thick).
TEST(ConvexHull3DMending, PointsFlatWithinTheToleranceStillGetNoHull)
{
    const std::vector<MgcVector3> points = {
        {0x1.d9029b5cb8dc7p-7, 0x1.04cc15e49af0fp-1, 0x1.5b32371d5afdp-19},
        {0x1.7d767b6097c3cp-3, 0x1.17d875ee47898p-3, 0x1.140bb1deb9fbep-18},
        {0x1.71d8a7ca9a386p-1, 0x1.7321c5421952dp-1, 0x1.41ca4fd279a02p-19},
        {0x1.844aec4d06bebp-2, 0x1.b3826f129e90fp-5, 0x1.29ab6d17aa9a8p-18},
        {0x1.6d16c52ea05ecp-3, 0x1.c57ff2c3cb0fbp-2, 0x1.4d339da00b904p-21},
        {0x1.60d0f7bbbe96bp-1, 0x1.2c86104f0d92ap-1, 0x1.1f24d41785a9ep-20},
        {0x1.b8de1878d4ebfp-2, 0x1.d465a4f9c046ap-3, 0x1.cfa51c56a3838p-19},
        {0x1.4b1e0497c2915p-3, 0x1.e9f71f0bc0178p-5, 0x1.caf324aeadc65p-19},
        {0x1.091da2154579p-1, 0x1.63557fa7542d1p-1, 0x1.311252f35db28p-19},
    };
    const uint32_t n = static_cast<uint32_t>(points.size());
    support::MeshPtr h(convexHull3D(points.data(), n));
    EXPECT_EQ(h.get(), nullptr);
    support::DFMeshPtr d(convexHull3DDF(points.data(), n));
    EXPECT_EQ(d.get(), nullptr);
}
