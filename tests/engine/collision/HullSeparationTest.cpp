// The separation of two hulls over face normals and crossing edge pairs:
// the gap of hulls apart face to face or edge to edge, the penetration depth
// of overlapping ones, and the narrow phase that uses it, which never lets
// hulls apart by an edge-edge gap be a pair nor gives a contact deeper than
// the hulls overlap.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/HullSeparation.h"
#include "geometry/bounds/BVmesh.h"
#include "geometry/math/Constants.h"
#include "support/ContactScene.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;
using namespace contactscene;

namespace {

const double kHalfDiagonal = std::sqrt(0.5);  // a unit cube's half face diagonal

MgcMatrix3 turnAbout(const MgcVector3& axis, double angle)
{
    MgcMatrix3 r;
    r.FromAxisAngle(axis, angle);
    return r;
}

// Two unit cubes, one edge up and one edge down, the edges crossed at right
// angles: the upper cube's lowest edge runs along z, the lower cube's
// highest along x, and `gap` lies between them along y (negative: they
// overlap by that much). No face normal of either cube parts them.
struct CrossedCubes {
    std::unique_ptr<HullBody> lower;
    std::unique_ptr<HullBody> upper;

    explicit CrossedCubes(double gap)
        : lower(makeCube(MgcVector3(0.0, 0.0, 0.0), 1.0, MgcVector3(0, 0, 0), 1.0,
                         turnAbout(MgcVector3(1.0, 0.0, 0.0), 0.25 * zyk::kPi))),
          upper(makeCube(MgcVector3(0.0, 2.0 * kHalfDiagonal + gap, 0.0), 1.0, MgcVector3(0, 0, 0), 1.0,
                         turnAbout(MgcVector3(0.0, 0.0, 1.0), 0.25 * zyk::kPi)))
    {}
};

}  // namespace

TEST(HullSeparation, GapOrPenetrationDepthOfTwoCubes)
{
    struct Case {
        const char* name;
        bool crossed;
        double gap;
    };
    const Case cases[] = {
        {"face to face, apart", false, 0.1},      {"face to face, touching", false, 0.0},
        {"face to face, overlap", false, -0.05},  {"edge to edge, apart", true, 0.05},
        {"edge to edge, 1 mm apart", true, 1e-3}, {"edge to edge, overlap", true, -0.02},
    };
    for (const Case& c : cases) {
        std::unique_ptr<HullBody> a;
        std::unique_ptr<HullBody> b;
        if (c.crossed) {
            CrossedCubes cubes(c.gap);
            a = std::move(cubes.lower);
            b = std::move(cubes.upper);
        } else {
            a.reset(makeCube(MgcVector3(0.0, 0.0, 0.0), 1.0));
            b.reset(makeCube(MgcVector3(0.3, 1.0 + c.gap, -0.2), 1.0));
        }
        ASSERT_TRUE(a && b) << c.name;
        EXPECT_NEAR(hullSeparation(a->bvMesh, b->bvMesh, zyk::kFloatMax), c.gap, 1e-9) << c.name;
        EXPECT_NEAR(hullSeparation(b->bvMesh, a->bvMesh, zyk::kFloatMax), c.gap, 1e-9) << c.name;
    }
}

TEST(HullSeparation, StopsAtTheFirstGapWiderThanAsked)
{
    CrossedCubes cubes(0.05);
    const double found = hullSeparation(cubes.lower->bvMesh, cubes.upper->bvMesh, 1e-3);
    EXPECT_GT(found, 1e-3);
    EXPECT_LE(found, 0.05 + 1e-9);
}

TEST(HullSeparation, HullsWithoutPlacedDataAreApart)
{
    std::unique_ptr<HullBody> cube(makeCube(MgcVector3(0.0, 0.0, 0.0), 1.0));
    BVmesh empty;
    EXPECT_EQ(hullSeparation(&empty, cube->bvMesh, 0.0), zyk::kFloatMax);
    EXPECT_EQ(hullSeparation(cube->bvMesh, nullptr, 0.0), zyk::kFloatMax);
}

// The convex query may stop on a direction along which crossed cubes look
// touching; they are a pair only when they touch or overlap, and then no
// contact claims more than their overlap.
TEST(HullSeparation, CubesCrossedEdgeToEdgeArePairedOnlyWhenTheyTouch)
{
    for (double gap : {0.07, 0.03, 5e-3, 1e-4, 0.0, -2e-3, -0.02}) {
        for (double turn : {0.0, 0.05, 0.3}) {
            CrossedCubes cubes(gap);
            cubes.upper->setOrientation(turnAbout(MgcVector3(0.0, 1.0, 0.0), turn) * cubes.upper->getDyn().rotation);
            cubes.upper->updateCollisionData();
            const double separation = hullSeparation(cubes.lower->bvMesh, cubes.upper->bvMesh, zyk::kFloatMax);
            CollisionManager manager;
            const bool paired = manager.testBodyPair(cubes.upper.get(), cubes.lower.get()) != 0;
            EXPECT_EQ(paired, separation <= zyk::kTolerance) << gap << " turned " << turn;
            if (!paired)
                continue;
            ContactPair* pair = manager.foundPairs.sentinel->next->value;
            manager.foundPairs.clear();
            for (uint32_t i = 0; i < pair->count; ++i)
                EXPECT_GE(pair->depth[i], std::min(separation, 0.0) - 1e-9) << gap << " turned " << turn;
            manager.freePair(pair, 0);
        }
    }
}
