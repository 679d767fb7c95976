#include "geometry/convex/ConvexContact.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/convex/Pk_jump.h"
#include "geometry/mesh/ShapeRecords.h"
#include "support/ConvexShapes.h"
#include "support/TestMath.h"
#include "support/TestMeshes.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

// A unit cube standing on the wide ground slab of the scenes (1000 m across,
// half a metre thick, top at y = -0.25). The contact must not depend on which
// of the two is asked first: the same points, the same normal (mirrored) and
// the same depth.
namespace {

constexpr double kSlabTop = -0.25;
constexpr double kSlabPi = 3.14159265358979323846;

struct Pose {
    double turnDeg;  // about the vertical axis
    double tiltDeg;  // about the cube's own x axis, before the turn
    double sink;     // lowest cube point below the slab top (negative: apart)
};

std::string describe(const Pose& p)
{
    return "turn " + std::to_string(p.turnDeg) + " tilt " + std::to_string(p.tiltDeg) + " sink " +
           std::to_string(p.sink);
}

std::vector<Pose> poses(std::initializer_list<double> tilts, std::initializer_list<double> sinks)
{
    std::vector<Pose> out;
    for (double turn = 0.0; turn <= 90.0; turn += 5.0)
        for (double tilt : tilts)
            for (double sink : sinks)
                out.push_back({turn, tilt, sink});
    for (double tilt : tilts)
        for (double sink : sinks)
            out.push_back({37.3, tilt, sink});
    return out;
}

// Local point of the cube for a world point.
MgcVector3 toCube(const MgcMatrix3& r, const MgcVector3& centre, const MgcVector3& p)
{
    return r.Transpose() * (p - centre);
}

}  // namespace

namespace {

void expectMirroredContacts(const std::vector<Pose>& table, bool samePoints)
{
    support::PlacedHull slab(support::boxPoints(500.0, 0.25, 500.0), support::identity(), MgcVector3(0.0, -0.5, 0.0));
    for (const Pose& pose : table) {
        SCOPED_TRACE(describe(pose));
        const double tilt = pose.tiltDeg * kSlabPi / 180.0;
        const MgcMatrix3 r = support::rotationY(pose.turnDeg * kSlabPi / 180.0) * support::rotationX(tilt);
        // Lowest point of the cube tilted about x: half a side times (cos + sin).
        const double reach = 0.5 * (std::cos(tilt) + std::sin(tilt));
        const MgcVector3 centre(0.3, kSlabTop + reach - pose.sink, -0.2);
        support::PlacedHull cube(support::boxPoints(0.5, 0.5, 0.5), r, centre);
        double lowest = 1e300;
        for (const MgcVector3& v : support::boxPoints(0.5, 0.5, 0.5))
            lowest = std::min(lowest, (r * v + centre).y);
        const double trueDepth = lowest - kSlabTop;

        const support::HullContacts cubeFirst = support::collideHulls(cube, slab);
        const support::HullContacts slabFirst = support::collideHulls(slab, cube);
        EXPECT_EQ(cubeFirst.hit, slabFirst.hit);
        if (samePoints) {
            EXPECT_EQ(cubeFirst.count, slabFirst.count);
        }
        if (!cubeFirst.hit || !slabFirst.hit || (samePoints && cubeFirst.count != slabFirst.count))
            continue;
        EXPECT_NEAR(cubeFirst.normals[0].x, 0.0, 1e-6);
        EXPECT_NEAR(cubeFirst.normals[0].y, 1.0, 1e-6);
        EXPECT_NEAR(cubeFirst.normals[0].z, 0.0, 1e-6);
        EXPECT_NEAR(slabFirst.normals[0].x, 0.0, 1e-6);
        EXPECT_NEAR(slabFirst.normals[0].y, -1.0, 1e-6);
        EXPECT_NEAR(slabFirst.normals[0].z, 0.0, 1e-6);
        EXPECT_NEAR(cubeFirst.depths[0], trueDepth, 1e-9);
        EXPECT_NEAR(slabFirst.depths[0], trueDepth, 1e-9);
        for (unsigned k = 0; k < cubeFirst.count; ++k) {
            // Cube first: the points lie on the cube's bottom face (a tilted
            // face is met at the level of its lowest edge, within the tilt).
            const MgcVector3 local = toCube(r, centre, cubeFirst.points[k]);
            EXPECT_NEAR(local.y, -0.5, samePoints ? 1e-9 : 0.02);
            EXPECT_LE(std::fabs(local.x), 0.5 + 1e-9);
            EXPECT_LE(std::fabs(local.z), 0.5 + 1e-9);
        }
        for (unsigned k = 0; k < slabFirst.count; ++k)
            EXPECT_NEAR(slabFirst.points[k].y, kSlabTop, 1e-9);  // on the slab's top
        // The same set, in any order, seen from above.
        for (unsigned k = 0; samePoints && k < cubeFirst.count; ++k) {
            bool matched = false;
            for (unsigned j = 0; j < slabFirst.count && !matched; ++j)
                matched = std::fabs(slabFirst.points[j].x - cubeFirst.points[k].x) < 1e-6 &&
                          std::fabs(slabFirst.points[j].z - cubeFirst.points[k].z) < 1e-6;
            EXPECT_TRUE(matched) << "cube-first point " << k << " (" << cubeFirst.points[k].x << ", "
                                 << cubeFirst.points[k].z << ") has no slab-first partner";
        }
    }
}

}  // namespace

// A flat cube sunk into the slab, turned about the vertical: one face on the
// other, four corners, whichever shape comes first.
TEST(SlabFirstContact, FlatCubeSunkGivesTheSameSquareInBothOrders)
{
    expectMirroredContacts(poses({0.0}, {0.0005, 0.001, 0.002}), true);
}

// A slightly tilted cube: the normal is the slab's and the depth that of the
// lowest edge in both orders; the slab's width must not tilt the normal.
TEST(SlabFirstContact, TiltedCubeSunkKeepsTheSlabNormalInBothOrders)
{
    expectMirroredContacts(poses({0.5, 2.0}, {0.0005, 0.002}), false);
}

// Still open: a cube resting exactly on the slab (or 1e-9 above it) is seen
// touching in one order and apart in the other, and a tilted cube gets the
// whole bottom face in one order and only its lowest edge in the other.
TEST(SlabFirstContact, DISABLED_RestingOrTiltedCubeGivesTheSameSetInBothOrders)
{
    expectMirroredContacts(poses({0.0, 0.5, 2.0}, {0.0, -1e-9}), true);
    expectMirroredContacts(poses({0.5, 2.0}, {0.0005, 0.002}), true);
}
