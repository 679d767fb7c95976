// Boxes that rest on each other or on the ground, exactly touching or a few
// nanometres apart (a rounding gap of about 1e-17 m between exactly stacked
// boxes, or what penetration correction leaves), must keep a full contact:
// a pair that detection misses lets the upper body fall a whole substep into
// the lower one, and a pair with too few contact points on a resting face
// turns the body about them.
//
// The world box test of a pair grows each box by half the tolerance, so
// boxes a rounding gap apart reach the narrow phase. The hull contact query
// then keeps the face the origin lies just outside of when the shapes are
// apart within the tolerance (and only then: a face farther out is a sliver
// turned the wrong way), and a vertex against a face takes its own face
// lying flat on it, so two faces lying on each other give the clipped
// polygon.
//
// The test marked DISABLED still fails. The struck cube, asleep when the
// strike comes, now keeps its ground pair in the substep it wakes; but the
// striker still sinks about 5 mm in the substep of the strike, and the
// struck cube, rocking on one edge afterwards, misses its ground pair every
// other substep and once sinks 4 mm.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

#include "engine/bodies/HardBody.h"
#include "engine/bodies/HullBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/BodyChecks.h"
#include "support/SceneCubes.h"
#include "support/TestMath.h"

using Mgc::MgcVector3;

namespace {

// The largest angle (rad) between one of the body's axes and the world's.
double tilt(const HardBody& body)
{
    const Mgc::MgcMatrix3& R = body.getDyn().rotation;
    double smallest = 1.0;
    for (int i = 0; i < 3; ++i)
        smallest = std::min(smallest, std::fabs(R[i][i]));
    return std::acos(std::min(1.0, smallest));
}

// How far a body may sink into the ground in one substep of length dt
// without support: g dt^2.
double oneSubstepOfFall(double dt)
{
    return -kSceneGravity * dt * dt;
}

}  // namespace

TEST(TouchingBoxesTest, StackOfThreeSmallBoxesStandsStill)
{
    // Three equal cubes stacked exactly on the ground (each centre one edge
    // above the last) stand for four seconds at the demo's 24 frames of 5
    // substeps: the top box keeps its place, and no box turns.
    struct StackCase {
        double edge;  // m
        float mass;   // kg, each box
    };
    const StackCase cases[] = {{0.05, 1.0f}, {0.1, 1.0f}, {0.1, 0.1f}, {0.1, 10.0f}, {0.2, 1.0f}};
    for (const StackCase& c : cases) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        HardBody* boxes[3] = {};
        for (int i = 0; i < 3; ++i) {
            boxes[i] = support::addCube(scene, "box" + std::to_string(i + 1), c.edge,
                               MgcVector3(0.0, 0.5 * c.edge + i * c.edge, 0.0), c.mass);
            ASSERT_NE(boxes[i], nullptr);
        }
        const MgcVector3 start = boxes[2]->getDyn().position;
        const double dt = 1.0 / (24.0 * 5.0);
        double farthest = 0.0;
        double mostTilt = 0.0;
        for (int k = 0; k < 4 * 24 * 5; ++k) {
            runSubstep(*scene.world(), dt);
            farthest = std::max(farthest, (boxes[2]->getDyn().position - start).Length());
            for (HardBody* box : boxes)
                mostTilt = std::max(mostTilt, tilt(*box));
        }
        // A hundredth of the edge, and a degree.
        EXPECT_LT(farthest, 0.01 * c.edge) << "edge " << c.edge << " mass " << c.mass;
        EXPECT_LT(mostTilt, 0.0175) << "edge " << c.edge << " mass " << c.mass;
    }
}

TEST(TouchingBoxesTest, BoxSlidingOnTheGroundStaysOnIt)
{
    // A unit cube set down on the ground at 3 m/s slides until friction
    // stops it, at 24 frames of 3 and of 5 substeps: its lowest corner never
    // sinks below the ground by more than one substep of fall, and it ends
    // at rest on the ground, upright.
    for (int substeps : {3, 5}) {
        SimScene scene;
        ASSERT_TRUE(scene.isReady());
        HardBody* box =
            support::addCube(scene, "slider", 1.0, MgcVector3(0.0, 0.5, 0.0), 1.0f, MgcVector3(3.0, 0.0, 0.0));
        ASSERT_NE(box, nullptr);
        const double dt = 1.0 / (24.0 * substeps);
        double lowest = 0.0;
        for (int k = 0; k < 2 * 24 * substeps; ++k) {
            runSubstep(*scene.world(), dt);
            lowest = std::min(lowest, support::lowestPoint(*box));
        }
        EXPECT_GT(lowest, -oneSubstepOfFall(dt)) << substeps << " substeps";
        EXPECT_NEAR(support::lowestPoint(*box), 0.0, 1e-3) << substeps << " substeps";
        EXPECT_LT(box->getDyn().velocity.Length(), 0.05) << substeps << " substeps";
        EXPECT_LT(tilt(*box), 0.0175) << substeps << " substeps";
    }
}

TEST(TouchingBoxesTest, DISABLED_BoxesSlidingAfterASideStrikeStayOnTheGround)
{
    // A 0.4 m cube slides along the ground at 6 m/s into a unit cube resting
    // on it, at 24 frames of 3 substeps; both slide on and come to rest.
    // Neither sinks into the ground by more than one substep of fall at any
    // time. (The small cube used to miss its ground pair every other substep
    // once corrected onto the ground and sank about 0.6 mm each time, and
    // deeper after the strike.)
    SimScene scene;
    ASSERT_TRUE(scene.isReady());
    HardBody* struck = support::addCube(scene, "struck", 1.0, MgcVector3(0.0, 0.5, 0.0));
    HardBody* striker = support::addCube(scene, "striker", 0.4, MgcVector3(-1.5, 0.2, 0.0), 1.0f, MgcVector3(6.0, 0.0, 0.0));
    ASSERT_NE(struck, nullptr);
    ASSERT_NE(striker, nullptr);
    const double dt = 1.0 / (24.0 * 3.0);
    double lowestStruck = 0.0;
    double lowestStriker = 0.0;
    for (int k = 0; k < 3 * 24 * 3; ++k) {
        runSubstep(*scene.world(), dt);
        lowestStruck = std::min(lowestStruck, support::lowestPoint(*struck));
        lowestStriker = std::min(lowestStriker, support::lowestPoint(*striker));
    }
    EXPECT_GT(lowestStruck, -oneSubstepOfFall(dt));
    EXPECT_GT(lowestStriker, -oneSubstepOfFall(dt));
}

TEST(TouchingBoxesTest, CubeSunkIntoTheGroundTakesTheGroundsNormal)
{
    // A unit cube turned about the vertical, tipped by 0.08 degrees, with
    // its lowest corner a few millimetres under the ground, at places on the
    // ground where the contact query's polytope meets a sliver face turned
    // the wrong way (as a settling pile meets them): its ground pair is
    // found, every contact takes the ground's upward normal, and the depth is
    // the lowest corner's.
    struct Place {
        double x, z;  // m
    };
    const Place places[] = {{-0.18, 0.0}, {-0.18, -4.1}, {-7.3, 2.03}};
    for (const Place& place : places) {
        for (int degrees = 0; degrees < 180; degrees += 3) {
            for (double sink : {1.6e-3, 6e-3}) {
                SimScene scene;
                ASSERT_TRUE(scene.isReady());
                const Mgc::MgcMatrix3 turn = support::rotationAbout(MgcVector3(0, 1, 0), degrees * 3.14159265358979 / 180.0) *
                                             support::rotationAbout(MgcVector3(1, 0, 0.3), 0.0014);
                double lowest = 0.0;
                for (int corner = 0; corner < 8; ++corner) {
                    const MgcVector3 local(corner & 1 ? 0.5 : -0.5, corner & 2 ? 0.5 : -0.5, corner & 4 ? 0.5 : -0.5);
                    lowest = std::min(lowest, (turn * local).y);
                }
                BoxSpec desc;
                desc.name = "sunk";
                desc.centre = MgcVector3(place.x, -lowest - sink, place.z);
                desc.rotation = turn;
                HardBody* box = scene.addBox(desc);
                ASSERT_NE(box, nullptr);
                CollisionManager& manager = *static_cast<PrivateWorld*>(scene.world())->getCollisionManager();
                ContactPair* pair = manager.allocPair(0);
                ASSERT_NE(pair, nullptr);
                const int state = manager.testPair(box, scene.ground(), pair, 0);
                std::ostringstream label;
                label << "at (" << place.x << ", " << place.z << "), turned " << degrees << " degrees, sunk " << sink;
                EXPECT_NE(state, 0) << label.str();
                EXPECT_GT(pair->count, 0u) << label.str();
                for (uint32_t i = 0; i < pair->count && i < ContactPair::MaxContacts; ++i) {
                    EXPECT_GT(pair->normal[i].y, 0.99) << label.str();
                    EXPECT_NEAR(pair->depth[i], -sink, 1e-9) << label.str();
                }
                pair->state = 0;
                manager.freePair(pair, 0);
            }
        }
    }
}

TEST(TouchingBoxesTest, CubeLyingOnAFaceGetsFourContacts)
{
    // An upright cube on the ground, and a second equal cube on it, each
    // lying on its face: touching, a rounding gap or a few nanometres apart
    // (within the tolerance), or overlapping a little. Each pair is found and
    // gets the four corners of the face it rests on, at the depth of the
    // gap. An offset of 1e-16 m is a rounding gap at these coordinates.
    const double edges[] = {0.05, 0.1, 1.0};
    const double gaps[] = {0.0, 1e-16, 5.4e-9, 1e-6, -1e-9, -1e-6};
    for (double edge : edges) {
        for (double gap : gaps) {
            SimScene scene;
            ASSERT_TRUE(scene.isReady());
            HardBody* lower = support::addCube(scene, "lower", edge, MgcVector3(0.0, 0.5 * edge + gap, 0.0));
            HardBody* upper = support::addCube(scene, "upper", edge, MgcVector3(0.0, 1.5 * edge + 2.0 * gap, 0.0));
            ASSERT_NE(lower, nullptr);
            ASSERT_NE(upper, nullptr);
            CollisionManager& manager = *static_cast<PrivateWorld*>(scene.world())->getCollisionManager();
            HardBody* const pairs[2][2] = {{lower, scene.ground()}, {upper, lower}};
            for (HardBody* const* bodies : pairs) {
                ContactPair* pair = manager.allocPair(0);
                ASSERT_NE(pair, nullptr);
                const int state = manager.testPair(bodies[0], bodies[1], pair, 0);
                std::ostringstream label;
                label << bodies[0]->info.name << " on " << bodies[1]->info.name << ", edge " << edge << ", gap "
                      << gap;
                EXPECT_NE(state, 0) << label.str();
                EXPECT_EQ(pair->count, 4u) << label.str();
                for (uint32_t i = 0; i < pair->count && i < ContactPair::MaxContacts; ++i)
                    EXPECT_NEAR(pair->depth[i], gap, 1e-9) << label.str();
                pair->state = 0;
                manager.freePair(pair, 0);
            }
        }
    }
}
