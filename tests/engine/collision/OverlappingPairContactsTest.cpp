// Two boxes that fall together while sunk into each other, high above
// anything resting (a floating pair: no pass reaches them from a resting
// body), as the upper boxes of a collapsing pile do.
//
// Their pair is found with the contacts of the overlap. With constraint
// coupling on (the scenes' setting) a floating pair is ordered by energy,
// and with no approach along the normal the impulse resolution has nothing
// to do: only the position correction of the pair as it is found pushes the
// boxes apart. Left uncorrected, the overlap stayed until one of the boxes
// touched something resting; in a 200-box pile (seeds 1 to 6) the worst of
// these pairs stayed sunk 50 to 100 mm into each other for several
// substeps, their contacts dropped as not approaching.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/bodies/HardBody.h"
#include "engine/collision/CollisionManager.h"
#include "engine/collision/ContactPair.h"
#include "engine/world/PrivateWorld.h"
#include "examples/zyksim/SceneMeasures.h"
#include "examples/zyksim/SimRunner.h"
#include "examples/zyksim/SimScenes.h"
#include "support/PairsInContact.h"
#include "support/TestMath.h"

using Mgc::MgcMatrix3;
using Mgc::MgcVector3;

namespace {

constexpr double kSunk = 0.05;          // m, how far the upper box starts sunk into the lower one
constexpr double kHigh = 20.0;          // m, height of the lower box's centre: far above the ground
constexpr double kSubstep = 1.0 / 120;  // s, the demo's 24 frames of 5 substeps

struct FallingPair {
    const char* name;
    MgcMatrix3 rotation;  // both boxes
    MgcVector3 offset;    // of the upper box's centre across the lower one's top
};

const FallingPair kPairs[] = {
    {"upright, one above the other", support::identity(), MgcVector3(0.0, 0.0, 0.0)},
    {"upright, shifted across", support::identity(), MgcVector3(0.3, 0.0, -0.2)},
    {"both turned and tilted", support::rotationY(0.4) * support::rotationX(0.05), MgcVector3(0.1, 0.0, 0.1)},
};

// Two unit boxes of the scenes, the upper one sunk kSunk into the lower one
// along the lower one's vertical axis, both falling at 3 m/s.
struct FallingScene {
    SimScene scene;
    HardBody* lower = nullptr;
    HardBody* upper = nullptr;

    explicit FallingScene(const FallingPair& pair)
    {
        const MgcVector3 up = pair.rotation * MgcVector3(0.0, 1.0, 0.0);
        BoxSpec box;
        box.rotation = pair.rotation;
        box.velocity = MgcVector3(0.0, -3.0, 0.0);
        box.restitution = kBoxRestitution;
        box.friction = kBoxFriction;
        box.name = "lower";
        box.centre = MgcVector3(0.0, kHigh, 0.0);
        lower = scene.addBox(box);
        box.name = "upper";
        box.centre = box.centre + up * (1.0 - kSunk) + pair.rotation * pair.offset;
        upper = scene.addBox(box);
    }

    double overlap() const { return measureOverlaps(scene.bodies()).largestOverlap; }

    // The pair of the two boxes in contact after the last collision
    // management, or null.
    const ContactPair* pair() const
    {
        return support::pairInContact(support::collisionManagerOf(scene), lower, upper);
    }
};

}  // namespace

// Detection finds the pair with the contacts of the overlap: the depth of
// the overlap, the normal along the boxes' common vertical axis, pointing
// from bodyB towards bodyA.
TEST(OverlappingPairContacts, BoxesFallingTogetherSunkIntoEachOtherGetTheContactsOfTheOverlap)
{
    for (const FallingPair& falling : kPairs) {
        SCOPED_TRACE(falling.name);
        FallingScene s(falling);
        ASSERT_TRUE(s.scene.isReady());
        ASSERT_NE(s.lower, nullptr);
        ASSERT_NE(s.upper, nullptr);
        EXPECT_NEAR(s.overlap(), kSunk, 1e-6);

        s.scene.world()->manageCollisions(kSubstep);
        const ContactPair* p = s.pair();
        ASSERT_NE(p, nullptr) << "the pair is in contact";
        ASSERT_GE(p->count, 1u);
        const MgcVector3 up = falling.rotation * MgcVector3(0.0, 1.0, 0.0);
        const MgcVector3 towardsA = p->bodyA == s.upper ? up : -up;
        for (uint32_t i = 0; i < p->count; ++i) {
            EXPECT_NEAR(p->depth[i], -kSunk, 1e-3) << "contact " << i;
            EXPECT_GT(p->normal[i].Dot(towardsA), 0.999) << "contact " << i;
        }
    }
}

// The overlap of a floating pair is corrected as the pair is found, so the
// two boxes are pushed apart within a few substeps, long before anything
// resting is near.
TEST(OverlappingPairContacts, BoxesFallingTogetherSunkIntoEachOtherArePushedApart)
{
    for (const FallingPair& falling : kPairs) {
        SCOPED_TRACE(falling.name);
        FallingScene s(falling);
        ASSERT_TRUE(s.scene.isReady());
        ASSERT_NE(s.lower, nullptr);
        ASSERT_NE(s.upper, nullptr);
        // A tenth of a second: a fall of about 0.35 m, far from the ground.
        for (int k = 0; k < 12; ++k)
            runSubstep(*s.scene.world(), kSubstep);
        EXPECT_GT(s.lower->getDyn().position.y, kHigh - 1.0);
        EXPECT_LT(s.overlap(), 0.1 * kSunk);
    }
}

// The correction of a floating pair is made in the detection that finds it:
// one collision management leaves the boxes all but apart. It is made as in
// a stack: the lower box holds and the upper one is moved out of it, so
// that no correction pushes a box down towards what lies under it.
TEST(OverlappingPairContacts, OneDetectionLiftsTheUpperOfTwoBoxesFallingTogetherOutOfTheLower)
{
    for (const FallingPair& falling : kPairs) {
        SCOPED_TRACE(falling.name);
        FallingScene s(falling);
        ASSERT_TRUE(s.scene.isReady());
        ASSERT_NE(s.lower, nullptr);
        ASSERT_NE(s.upper, nullptr);
        const MgcVector3 lower = s.lower->getDyn().position;
        const double upperHeight = s.upper->getDyn().position.y;

        s.scene.world()->manageCollisions(kSubstep);
        ASSERT_NE(s.pair(), nullptr) << "the pair is in contact";
        EXPECT_LT(s.overlap(), 1e-4);
        EXPECT_EQ(s.lower->getDyn().position, lower);
        // The lift is the depth along the boxes' common axis.
        const double lift = kSunk * (falling.rotation * MgcVector3(0.0, 1.0, 0.0)).y;
        EXPECT_GT(s.upper->getDyn().position.y - upperHeight, 0.9 * lift);
    }
}
